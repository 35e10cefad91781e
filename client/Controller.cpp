/*
 * Forwards every public controller operation to a ControllerImplementation that all copies of the
 * handle share. Each constructor except the copy constructor makes or takes the implementation and
 * then passes this handle to Attach. The destructor, an assignment that changes implementation,
 * and a listener constructor whose AddListener throws each pass the handle to Detach.
 * ControllerInternal reuses the protected host constructor to reach a named host.
 */
#include "client/Controller.h"

#include <utility>

#include "client/ControllerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "client/internal/LinkController.h"

namespace Vorn {
namespace {

// Returns the owning pointer for a new handle. Null gives a new local-host implementation. When
// weak_from_this still locks, the result is a share with the existing owners. Otherwise the result
// is a new owner of the raw pointer, which must then come from new and be owned by nothing else.
std::shared_ptr<ControllerImplementation> ShareOrAdopt(ControllerImplementation* implementation) {
  if (implementation == nullptr) return std::make_shared<ControllerImplementation>(LocalHostName());
  // A second shared_ptr built from an already owned pointer would keep its own count and delete
  // the object a second time.
  if (std::shared_ptr<ControllerImplementation> shared = implementation->weak_from_this().lock()) return shared;
  return std::shared_ptr<ControllerImplementation>(implementation);
}

}  // namespace

Controller::Controller() : Controller(LocalHostName()) {}

Controller::Controller(Listener& listener) : Controller(LocalHostName()) {
  try {
    AddListener(listener);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    DetachIfAttached();
    throw;
  }
}

Controller::Controller(ControllerImplementation* implementation) : Interface(ShareOrAdopt(implementation)) {
  Implementation()->Attach(*this);
}

Controller::Controller(const std::string& host)
    : Interface(std::make_shared<ControllerImplementation>(host)) {
  Implementation()->Attach(*this);
}

// Copies only the shared implementation and calls no Attach, so a copy can never become the
// attached handle.
Controller::Controller(const Controller& other) = default;

Controller& Controller::operator=(const Controller& other) {
  // Self-assignment, or assignment from another handle on the same implementation, keeps this
  // handle attached; only a change of implementation detaches it first.
  if (GetImplementation() != other.GetImplementation()) DetachIfAttached();
  Interface::operator=(other);
  return *this;
}

Controller::~Controller() { DetachIfAttached(); }

void Controller::DetachIfAttached() { Implementation()->Detach(*this); }

ControllerImplementation* Controller::Implementation() const {
  // The cast holds because every constructor installs or shares a ControllerImplementation.
  return static_cast<ControllerImplementation*>(GetImplementation());
}

bool Controller::AddListener(Listener& listener) { return Implementation()->AddListener(&listener); }

bool Controller::RemoveListener(Listener& listener) { return Implementation()->RemoveListener(&listener); }

bool Controller::AddFeatureNames(const std::vector<std::string>& names) {
  return Implementation()->AddFeatureNames(names);
}

bool Controller::RemoveFeatureNames(const std::vector<std::string>& names) {
  return Implementation()->RemoveFeatureNames(names);
}

void Controller::EnableGesture(int type, bool enable) { Implementation()->EnableGesture(type, enable); }

bool Controller::IsGestureEnabled(int type) const { return Implementation()->IsGestureEnabled(type); }

bool Controller::IsConnected() const { return Implementation()->IsConnected(); }

bool Controller::IsServiceConnected() const { return Implementation()->IsServiceConnected(); }

bool Controller::HasFocus() const { return Implementation()->HasFocus(); }

uint32_t Controller::GetPolicyFlags() const { return Implementation()->GetPolicyFlags(); }

void Controller::SetPolicyFlags(uint32_t flags) { Implementation()->SetPolicyFlags(flags); }

void Controller::SetNoFocusNeeded(bool noFocusNeeded) { Implementation()->SetNoFocusNeeded(noFocusNeeded); }

Frame Controller::GetFrame(int history) const { return Implementation()->GetFrame(history); }

Config Controller::GetConfig() const { return Implementation()->GetConfig(); }

DeviceList Controller::GetDevices() const { return Implementation()->GetDevices(); }

ScreenList Controller::GetScreens() const { return Implementation()->GetScreens(); }

// Answers the same list as GetScreens.
ScreenList Controller::GetCalibratedScreens() const { return Implementation()->GetScreens(); }

std::string Controller::GetHost() const { return Implementation()->GetHost(); }

ControllerInternal::ControllerInternal(const std::string& host) : Controller(host) {}

ControllerInternal::ControllerInternal(Listener& listener, const std::string& host) : Controller(host) {
  try {
    AddListener(listener);
  } catch (...) {
    DetachIfAttached();
    throw;
  }
}

ControllerInternal::ControllerInternal(const Controller& other) : Controller(other) {}

ControllerInternal::~ControllerInternal() = default;

}  // namespace Vorn
