#include "client/internal/ControllerImplementation.h"

#include <utility>

#include "client/internal/ConfigImplementation.h"

namespace Vorn {

ControllerImplementation::ControllerImplementation(std::string host)
    : host_(std::move(host)),
      config_(std::make_shared<ConfigImplementation>(/*mirrorsService=*/true)) {}

ControllerImplementation::~ControllerImplementation() = default;

bool ControllerImplementation::AddListener(Listener* listener) {
  if (listener == nullptr) return false;
  std::lock_guard<std::mutex> lock(listenersMutex_);
  return listeners_.insert(listener).second;
}

bool ControllerImplementation::RemoveListener(Listener* listener) {
  if (listener == nullptr) return false;
  std::lock_guard<std::mutex> lock(listenersMutex_);
  return listeners_.erase(listener) != 0;
}

bool ControllerImplementation::IsConnected() const {
  return connected_.load(std::memory_order_acquire);
}

Config ControllerImplementation::GetConfig() const { return Config(config_); }

void ControllerImplementation::SetConnected(bool connected) {
  connected_.store(connected, std::memory_order_release);
}

}  // namespace Vorn
