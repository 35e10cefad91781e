#ifndef CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H
#define CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "client/Config.h"
#include "client/DeviceList.h"
#include "client/Frame.h"
#include "client/Interface.h"
#include "client/ScreenList.h"

namespace Vorn {

class Controller;
class LinkController;
class Listener;

// The state behind the handles of one Controller: its listeners, its feature
// names, its gesture-enabled mask, the host's link controller and the one
// handle through which it is attached to that link controller. Everything
// else (the connection, frames, configuration, devices) is the link
// controller's; the accessors read it.
//
// Always owned by shared pointers (the handles); enable_shared_from_this lets
// a handle made from a plain pointer share an implementation that is owned
// already.
//
// Threads and locks:
// - listenersMutex_ guards the listener set. GetListeners takes it shared;
//   AddListener, RemoveListener, Attach, Detach and the destructor take it in
//   upgrade mode (which admits shared owners, so the dispatcher keeps copying
//   the set meanwhile) and make it exclusive only for the moment of
//   inserting, erasing or emptying, with no other lock held.
// - Lock order: this upgrade lock, then the link controller's attach lock
//   (attach, detach) or its controller-set lock (the notifications), then
//   the shared listener-set locks of all attached controllers, this one's
//   included.
// - The feature names are guarded by the link controller's controller-set
//   lock (they are only touched through it); the gesture mask and the
//   attached handle are atomics.
// - OnAttached and OnDetached run with this upgrade lock held: a listener
//   that adds or removes listeners of the same controller from them blocks.
// - The attached handle is set and cleared under the upgrade lock, so an
//   AddListener or RemoveListener never calls a listener with a handle that
//   is being destroyed.
class ControllerImplementation : public Interface::Implementation,
                                 public std::enable_shared_from_this<ControllerImplementation> {
 public:
  // The feature names every controller starts with.
  static const std::set<std::string>& DefaultFeatureNames();

  // An unattached implementation for `host`, holding the host's link
  // controller (made when it does not exist yet).
  explicit ControllerImplementation(const std::string& host);
  // Notifies removal of every listener when still attached (never the case
  // for an implementation its handles attached), then empties the set.
  ~ControllerImplementation() override;
  ControllerImplementation(const ControllerImplementation&) = delete;
  ControllerImplementation& operator=(const ControllerImplementation&) = delete;

  // Attaches through `controller` when nothing is attached yet; true when
  // `controller` is the attached handle afterwards. Under the listener-set
  // lock in upgrade mode, as Detach.
  bool Attach(Controller& controller);
  // Detaches when `controller` is the attached handle; true when it was.
  // Takes the listener-set lock in upgrade mode around the detach, so that
  // AddListener and RemoveListener never call a listener with a handle that
  // is being destroyed.
  bool Detach(Controller& controller);
  // The attached handle, null while none.
  Controller* GetAttachedController() const { return attached_.load(std::memory_order_acquire); }

  // See Controller::AddListener and Controller::RemoveListener.
  bool AddListener(Listener* listener);
  bool RemoveListener(Listener* listener);
  // A copy of the listener set (ordered by address), taken under the shared
  // lock. Every pass of callbacks uses one such copy.
  std::set<Listener*> GetListeners() const;

  // See Controller. AddFeatureNames and RemoveFeatureNames give whether a
  // subscription change was posted.
  bool AddFeatureNames(const std::vector<std::string>& names);
  bool RemoveFeatureNames(const std::vector<std::string>& names);
  void EnableGesture(int type, bool enable);
  bool IsGestureEnabled(int type) const;

  // The feature names. Requires the link controller's controller-set lock.
  const std::set<std::string>& FeatureNamesLocked() const { return featureNames_; }
  std::set<std::string>& MutableFeatureNamesLocked() { return featureNames_; }

  bool IsConnected() const;
  bool IsServiceConnected() const;
  bool HasFocus() const;
  uint32_t GetPolicyFlags() const;
  void SetPolicyFlags(uint32_t flags);
  void SetNoFocusNeeded(bool noFocusNeeded);
  Frame GetFrame(int history) const;
  Config GetConfig() const;
  DeviceList GetDevices() const;
  ScreenList GetScreens() const;
  const std::string& GetHost() const;
  LinkController& GetLinkController() const { return *linkController_; }

 private:
  // Declared first so that it is released last.
  const std::shared_ptr<LinkController> linkController_;
  std::set<Listener*> listeners_;  // guarded by listenersMutex_
  mutable boost::shared_mutex listenersMutex_;
  std::set<std::string> featureNames_;  // guarded by the link controller's controller-set lock
  std::atomic<Controller*> attached_{nullptr};
  std::atomic<uint32_t> gestureMask_{0};
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONTROLLERIMPLEMENTATION_H
