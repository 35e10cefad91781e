#ifndef CLIENT_CONTROLLER_H
#define CLIENT_CONTROLLER_H

#include <memory>

#include "client/Config.h"
#include "client/Interface.h"

namespace Vorn {

class ControllerImplementation;
class Listener;

// An application's connection to the tracking service of one host. Copies
// share one implementation; the handle that attached the implementation to its
// host detaches it when destroyed, other copies detach nothing.
//
// Threads: any thread may call these operations. Listener callbacks come from
// the client library's own threads (see Listener).
class Controller : public Interface {
 public:
  ~Controller() override;

  // Adds the listener; false when it is already present. When the controller
  // is attached, OnAttached runs on the calling thread first, and an exception
  // from it passes to the caller with the listener not added.
  bool AddListener(Listener& listener);
  // Removes the listener; false when it is not present. When the controller is
  // attached, OnDetached runs on the calling thread.
  bool RemoveListener(Listener& listener);

  // True while the service link is up and the service lists a device.
  bool IsConnected() const;
  // The configuration of this controller's host, shared by every controller of
  // that host and kept in step with the service.
  Config GetConfig() const;

 protected:
  explicit Controller(std::shared_ptr<ControllerImplementation> implementation);

  ControllerImplementation* Implementation() const;
};

}  // namespace Vorn

#endif  // CLIENT_CONTROLLER_H
