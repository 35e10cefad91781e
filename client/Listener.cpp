/*
 * Gives every Listener and ListenerInternal callback an empty body, so subclasses override only
 * the events they need and unhandled events do nothing; the destructors are defaulted out of line.
 */
#include "client/Listener.h"

#include "client/ListenerInternal.h"

namespace Vorn {

Listener::~Listener() = default;

void Listener::OnAttached(const Controller&) {}
void Listener::OnConnected(const Controller&) {}
void Listener::OnDisconnected(const Controller&) {}
void Listener::OnDetached(const Controller&) {}
void Listener::OnFrame(const Controller&) {}
void Listener::OnFocusGained(const Controller&) {}
void Listener::OnFocusLost(const Controller&) {}

ListenerInternal::~ListenerInternal() = default;

void ListenerInternal::OnServiceConnected(const Controller&) {}
void ListenerInternal::OnServiceDisconnected(const Controller&) {}
void ListenerInternal::OnDevicesChanged(const Controller&) {}
void ListenerInternal::OnLogRecord(const Controller&, const LogRecord&) {}

}  // namespace Vorn
