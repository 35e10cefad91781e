#include "client/Controller.h"

#include <utility>

#include "client/ControllerInternal.h"
#include "client/internal/ControllerImplementation.h"

namespace Vorn {

Controller::Controller(std::shared_ptr<ControllerImplementation> implementation)
    : Interface(std::move(implementation)) {}

Controller::~Controller() = default;

ControllerImplementation* Controller::Implementation() const {
  return static_cast<ControllerImplementation*>(GetImplementation());
}

bool Controller::AddListener(Listener& listener) {
  return Implementation()->AddListener(&listener);
}

bool Controller::RemoveListener(Listener& listener) {
  return Implementation()->RemoveListener(&listener);
}

bool Controller::IsConnected() const { return Implementation()->IsConnected(); }

Config Controller::GetConfig() const { return Implementation()->GetConfig(); }

ControllerInternal::ControllerInternal(const std::string& host)
    : Controller(std::make_shared<ControllerImplementation>(host)) {}

ControllerInternal::ControllerInternal(Listener& listener,
                                       const std::string& host)
    : ControllerInternal(host) {
  AddListener(listener);
}

ControllerInternal::ControllerInternal(const Controller& other)
    : Controller(other) {}

ControllerInternal::~ControllerInternal() = default;

}  // namespace Vorn
