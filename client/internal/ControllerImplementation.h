#ifndef CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H
#define CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "client/Config.h"
#include "client/Interface.h"

namespace Vorn {

class ConfigImplementation;
class Listener;

// The state behind a Controller: its host, its listeners and the host's
// configuration.
//
// There is no service session yet: the controller never attaches to a
// connection, so its listeners receive no callbacks and no frames, and it
// reports itself connected only when SetConnected(true) says so. Its
// configuration stands in for the host's: it counts as loaded from the
// service, and can be saved, only after SetConfigLoaded(true).
//
// Threads: any thread. listenersMutex_ guards the listener set; it is never
// held while a listener is called.
class ControllerImplementation : public Interface::Implementation {
 public:
  explicit ControllerImplementation(std::string host);
  ~ControllerImplementation() override;

  bool AddListener(Listener* listener);
  bool RemoveListener(Listener* listener);
  bool IsConnected() const;
  Config GetConfig() const;
  const std::string& GetHost() const { return host_; }

  // The service link is up and a device is listed (or no longer).
  void SetConnected(bool connected);
  // The configuration was loaded from the service (or no longer).
  void SetConfigLoaded(bool loaded);

 private:
  struct HostConfiguration;

  const std::string host_;
  const std::shared_ptr<HostConfiguration> hostConfiguration_;
  // Points into hostConfiguration_ and shares its ownership.
  const std::shared_ptr<ConfigImplementation> config_;
  std::atomic<bool> connected_{false};
  std::mutex listenersMutex_;
  std::set<Listener*> listeners_;  // guarded by listenersMutex_
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H
