#include "client/Listener.h"

namespace Vorn {

Listener::~Listener() = default;

void Listener::OnAttached(const Controller&) {}
void Listener::OnConnected(const Controller&) {}
void Listener::OnDisconnected(const Controller&) {}
void Listener::OnDetached(const Controller&) {}
void Listener::OnFrame(const Controller&) {}
void Listener::OnFocusGained(const Controller&) {}
void Listener::OnFocusLost(const Controller&) {}

}  // namespace Vorn
