#ifndef CLIENT_CONFIG_H
#define CLIENT_CONFIG_H

#include <memory>
#include <string>
#include <vector>

#include "client/Interface.h"

namespace Vorn {

class ConfigImplementation;

// Named settings of the tracking service. Copies share one store: a change
// made through one copy is seen by all. A freestanding Config keeps its
// settings in memory; the Config that a controller hands out
// (Controller::GetConfig) is the configuration of the controller's host, kept
// in step with the service.
//
// Threads: a freestanding Config must be used by one thread at a time. The
// configuration of a host may be used from any thread; each call is atomic.
class Config : public Interface {
 public:
  // A freestanding, in-memory configuration.
  Config();
  // A handle on an existing configuration (the client library makes these).
  explicit Config(std::shared_ptr<ConfigImplementation> implementation);
  ~Config() override;

  // Stores the list under key, replacing any earlier value. True when stored.
  bool SetDoubleList(const std::string& key, const std::vector<double>& values);
  // The list stored under key, in order; a single number reads as a list of
  // one; an absent key gives an empty list.
  std::vector<double> GetDoubleList(const std::string& key) const;
  // Makes the changes since the last save permanent. For a host's
  // configuration this sends them to the service and waits for its answer: it
  // returns false while the configuration has not been loaded from a connected
  // service, or when the service refuses the change. A freestanding Config
  // saves trivially (true).
  bool Save();

 private:
  ConfigImplementation* Implementation() const;
};

}  // namespace Vorn

#endif  // CLIENT_CONFIG_H
