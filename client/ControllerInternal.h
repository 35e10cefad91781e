#ifndef CLIENT_CONTROLLERINTERNAL_H
#define CLIENT_CONTROLLERINTERNAL_H

#include <string>

#include "client/Controller.h"

namespace Vorn {

// A controller for a named host.
class ControllerInternal : public Controller {
 public:
  // A controller for the host, attached to the host's connection.
  explicit ControllerInternal(const std::string& host);
  // The same, then AddListener(listener); when the listener's OnAttached
  // throws, the controller is detached again and the exception passes on.
  ControllerInternal(Listener& listener, const std::string& host);
  // Shares the other handle's implementation; attaches nothing.
  explicit ControllerInternal(const Controller& other);
  ~ControllerInternal() override;
};

}  // namespace Vorn

#endif  // CLIENT_CONTROLLERINTERNAL_H
