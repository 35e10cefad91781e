#include "client/internal/ControllerImplementation.h"

#include <utility>

#include "client/internal/ConfigHandler.h"
#include "client/internal/ConfigImplementation.h"

namespace Vorn {
namespace {

// Holds the host's settings until the service session exists. Like the
// service-backed handler it reports whether the settings were loaded, and a
// save succeeds only once they were; every operation is atomic.
class UnloadedServiceConfigHandler : public ConfigHandler {
 public:
  void SetLoaded(bool loaded) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    loaded_ = loaded;
  }

  bool CheckLoaded() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loaded_;
  }
  bool Save() override { return CheckLoaded(); }
  void ReplaceAll(const ValueMap& settings) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ConfigHandler::ReplaceAll(settings);
  }
  void Clear() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ConfigHandler::Clear();
  }
  Value Get(const std::string& key) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ConfigHandler::Get(key);
  }
  bool Set(const std::string& key, const Value& value) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ConfigHandler::Set(key, value);
  }
  const KeySet& GetKeys() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ConfigHandler::GetKeys();
  }

 private:
  std::recursive_mutex mutex_;
  bool loaded_ = false;  // guarded by mutex_
};

}  // namespace

// The handler is declared first so that it outlives the configuration that
// points at it.
struct ControllerImplementation::HostConfiguration {
  UnloadedServiceConfigHandler handler;
  ConfigImplementation configuration;

  HostConfiguration() { configuration.SetActiveHandler(&handler); }
};

ControllerImplementation::ControllerImplementation(std::string host)
    : host_(std::move(host)),
      hostConfiguration_(std::make_shared<HostConfiguration>()),
      config_(hostConfiguration_, &hostConfiguration_->configuration) {}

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

void ControllerImplementation::SetConfigLoaded(bool loaded) { hostConfiguration_->handler.SetLoaded(loaded); }

}  // namespace Vorn
