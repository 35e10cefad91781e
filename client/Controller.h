#ifndef CLIENT_CONTROLLER_H
#define CLIENT_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/Config.h"
#include "client/DeviceList.h"
#include "client/Frame.h"
#include "client/Interface.h"
#include "client/ScreenList.h"

namespace Vorn {

class ControllerImplementation;
class Listener;

// An application's connection to the tracking service of one host. It names
// the host, holds the listeners that receive callbacks, says which features
// (subscription names) the application wants, and reads frames, the
// configuration, devices and screens. All controllers of one host share one
// connection; the first one attached starts it, the last one detached stops it.
//
// Copies share one implementation. The handle through which the
// implementation attached (the one constructed with it) detaches it when
// destroyed, or when another controller is assigned to it; destroying or
// reassigning any other copy detaches nothing. An unattached controller
// still answers its accessors, but its listeners receive no callbacks.
//
// Threads: any thread may call these operations, on different handles of one
// implementation at once. A single handle object is not synchronised (see
// Interface). Listener callbacks come from the client library's own threads
// (see Listener); from a callback, do not construct or destroy a controller
// or add or remove listeners.
class Controller : public Interface {
 public:
  // A controller of the local host ("localhost"), attached.
  Controller();
  // The same, then AddListener(listener). When the listener's OnAttached
  // throws, the controller is detached again and the exception passes on.
  explicit Controller(Listener& listener);
  // A handle on `implementation`, which is shared when shared pointers own it
  // already and adopted otherwise (it must then come from new); attached when
  // the implementation is not attached yet. Null makes a new implementation
  // for the local host.
  explicit Controller(ControllerImplementation* implementation);
  // Shares the other handle's implementation; attaches nothing.
  Controller(const Controller& other);
  // Detaches this handle first when it is the attached one, then shares the
  // other handle's implementation (without attaching).
  Controller& operator=(const Controller& other);
  // Detaches when this handle is the attached one.
  ~Controller() override;

  // Adds the listener; false when it is already present. When the controller
  // is attached, OnAttached runs on the calling thread first (an exception
  // from it passes to the caller with the listener not added), then, while
  // the service is connected, OnServiceConnected (ListenerInternal only) and
  // OnConnected when a device is listed, unless another controller of the
  // host already holds the listener.
  bool AddListener(Listener& listener);
  // Removes the listener; false when it is not present. When the controller
  // is attached, OnDetached runs on the calling thread. Once this returns, the
  // library calls the listener no more on behalf of this controller, so it
  // may be destroyed (when no other controller holds it).
  bool RemoveListener(Listener& listener);

  // Adds (removes) subscription names and posts the change of the host's
  // subscription to the service. True when a subscription request was posted.
  bool AddFeatureNames(const std::vector<std::string>& names);
  bool RemoveFeatureNames(const std::vector<std::string>& names);
  // Enables or disables gesture type `type` (1 swipe, 4 circle, 5 screen tap,
  // 6 key tap) for this controller: the subscription of its feature name
  // follows. Other codes from 0 to 31 only change IsGestureEnabled; codes
  // outside 0 to 31 are ignored.
  void EnableGesture(int type, bool enable = true);
  bool IsGestureEnabled(int type) const;

  // True while the service link is up and the service lists a device.
  bool IsConnected() const;
  // True while the service link is up.
  bool IsServiceConnected() const;
  // Whether the application has the focus, as the latest frame said.
  bool HasFocus() const;
  // The policy flags the service last confirmed; 0 before any.
  uint32_t GetPolicyFlags() const;
  // Asks the service for policy flags (bit 0: frames also without the focus).
  void SetPolicyFlags(uint32_t flags);
  // Lets frames through whatever the focus.
  void SetNoFocusNeeded(bool noFocusNeeded);

  // The frame `history` frames before the newest (0 the newest); the invalid
  // frame below 0 or beyond the frames held (at most 60).
  Frame GetFrame(int history = 0) const;
  // The configuration of this controller's host, shared by every controller of
  // that host and kept in step with the service.
  Config GetConfig() const;
  // Copies of the devices the service lists.
  DeviceList GetDevices() const;
  // Copies of the located screens of the host's configuration.
  ScreenList GetScreens() const;
  ScreenList GetCalibratedScreens() const;
  std::string GetHost() const;

 protected:
  // A handle on a new implementation for `host`, attached.
  explicit Controller(const std::string& host);

  ControllerImplementation* Implementation() const;
  // Detaches when this handle is the attached one of its implementation.
  void DetachIfAttached();
};

}  // namespace Vorn

#endif  // CLIENT_CONTROLLER_H
