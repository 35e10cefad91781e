#ifndef CLIENT_INTERNAL_LINKCONTROLLER_H
#define CLIENT_INTERNAL_LINKCONTROLLER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>
#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "client/Config.h"
#include "client/DeviceList.h"
#include "client/Frame.h"
#include "client/LogRecord.h"
#include "client/ScreenList.h"
#include "client/internal/ConfigHandlerOwner.h"
#include "client/internal/ConfigImplementation.h"
#include "client/internal/ConfigMessageHandler.h"
#include "client/internal/DeviceImplementation.h"
#include "client/internal/ListBaseImplementation.h"
#include "client/internal/ScreenImplementation.h"
#include "client/internal/StartBarrier.h"
#include "client/link/FrontmostTracker.h"
#include "client/link/ResourceClient.h"
#include "values/Value.h"

namespace Vorn {

namespace Message {
class ConfigSettings;
class DeviceList;
class Event;
class Message;
}  // namespace Message

class Controller;
class ControllerImplementation;
class Listener;

// The host name of the local tracking service, "localhost". The frame code's
// gesture mask and history walks and the controllers' defaults all use it.
const std::string& LocalHostName();

// The one object per service host that every controller of that host shares.
// It owns the session with the tracking service (ResourceClient), the frame
// history and the rings that feed it, the device and screen records, the
// host's configuration (kept in step with the service by its
// ConfigMessageHandler, whose owner it is), the set of attached controllers
// with the subscription they add up to, and three worker threads:
// - the task thread runs posted requests one at a time, in posting order
//   (subscriptions, policy flags, the connection callback's loads);
// - the receiver thread reads events: frames (focus and background policy,
//   then into the incoming ring), configuration, policy, device and log
//   events, and sends a keep-alive every 600 frame events;
// - the dispatcher thread moves received frames to the history (index 0 the
//   newest) and calls the listeners of every attached controller, at most
//   one call of each kind per pass, OnFrame last.
// The first controller to attach starts the session and the threads; the
// last to detach stops them (and every link socket of the process), after
// which the link controller is idle and can be started again.
//
// Link controllers live in a process-wide registry keyed by host; entries are
// never removed, so a link controller, once made, lives until the process
// exits, and a reference to one stays valid as long as the process runs.
// Construction must not make any element handle (not even a default Frame):
// it runs under the registry lock, and the invalid objects' initialisation
// takes that lock.
//
// Threads and where listener callbacks run:
// - application threads: attach, detach (which joins the workers), the
//   listener notifications (OnAttached, OnDetached, and the OnConnected that
//   adding a listener to a connected controller brings), accessors, saves;
// - task thread: the connect callback after a request that made a session
//   (OnServiceConnected);
// - receiver thread: after a failed keep-alive the disconnect callback
//   (OnDisconnected, OnServiceDisconnected) and the reconnection's connect
//   callback;
// - heartbeat thread: the disconnect callback at expiry;
// - dispatcher thread: every other listener call.
// A connect callback caused by a request made under one of this object's
// locks (a configuration save's re-authentication, the load of the
// configuration or of the device list) is posted to the task thread instead
// of running on the requesting thread.
//
// Locks, outer first (a lock is only taken while holding locks before it):
//   1. attachMutex_: attach and detach, the joins included. No worker takes
//      it.
//   2. a controller's listener-set lock in upgrade mode (exclusive only with
//      no other lock held).
//   3. controllerSetMutex_ (recursive): the attached controllers, the
//      current subscription, the feature names of every controller, changes
//      of the running flag, the notifications, OnConnectionChanged's flag
//      updates and listener calls, the dispatcher's listener calls.
//   4. taskMutex_ (a leaf), the shared listener-set locks, historyMutex_.
//   5. historyMutex_ (recursive): the history, incoming and log rings, the
//      device and screen records, event handling, the configuration load
//      and application, the device-list request.
//   6. wakeMutex_ and receiverPauseMutex_ (leaves), the configuration
//      handler's lock.
//   7. the session's locks (request lock before its link lock), then the
//      heartbeat's and the link manager's.
// No session lock is held while the connect or disconnect callback runs.
// Listener code runs under controllerSetMutex_ (and OnDetached under
// attachMutex_ too): a listener must not attach or detach controllers, add or
// remove listeners, or wait for a thread that may. Debug builds assert that
// a worker of this link controller never attaches or detaches, and never
// adds or removes listeners.
//
// Costs of this design, accepted:
// - The configuration load and the device-list request run under the
//   history lock, so that events arriving meanwhile are handled after the
//   load; frames, GetFrame and the dispatcher stall for that round trip. A
//   request blocked on a silent service is released by the heartbeat's
//   expiry (the receiver, stalled too, kicks it no more) or by the last
//   detach, which closes the links before it waits for anything.
// - A focus gain pushes the registered settings from the receiver thread
//   under the history lock (a set-configuration round trip).
// - The stop closes every link socket of the process, also those of other
//   hosts' sessions.
class LinkController : public ConfigHandlerOwner {
 public:
  static constexpr std::size_t kHistoryCapacity = 60;
  static constexpr std::size_t kIncomingCapacity = 60;
  static constexpr std::size_t kLogCapacity = 60;
  // A keep-alive goes out every this many frame events while connected...
  static constexpr int32_t kKeepAliveInterval = 600;
  // ...and the counter starts here after a disconnection, so the first frame
  // event afterwards sends one (which re-authenticates).
  static constexpr int32_t kKeepAliveAfterDisconnect = 1200;
  // The top byte of policy flags that switches the background mode on.
  static constexpr uint32_t kBackgroundModeCode = 0x6B;
  // Bounds on what the service's events can make the client hold: device
  // records (a service lists a handful), and the text of a log record
  // (longer texts are cut), so the rings of records stay small.
  static constexpr std::size_t kMaxDeviceRecords = 256;
  static constexpr std::size_t kMaxLogTextBytes = 64 * 1024;
  // Screen records are read from "screen_calibration0" to "...9".
  static constexpr int kScreenKeyCount = 10;

  // Dispatcher notice bits: one pass's set of notices.
  static constexpr uint32_t kNoticeFrames = 0x01;
  static constexpr uint32_t kNoticeDevicesChanged = 0x02;
  static constexpr uint32_t kNoticeConnected = 0x04;
  static constexpr uint32_t kNoticeDisconnected = 0x08;
  static constexpr uint32_t kNoticeLogRecords = 0x10;
  static constexpr uint32_t kNoticeFocusChanged = 0x20;

  // A posted task: the request, and what to do with its result (may be
  // empty).
  using Request = boost::function<bool()>;
  using Completion = boost::function<void(bool)>;

  // The registry's link controller of `host`, made on first request. The
  // first call in the process also makes sure the process-wide link manager
  // exists in the root context.
  static std::shared_ptr<LinkController> GetForHost(const std::string& host);
  // GetForHost(LocalHostName()), looked up once per process.
  static LinkController& Local();

  // Use GetForHost; public only for the registry's make_shared. Idle; the
  // ten gesture settings are registered with the configuration handler.
  explicit LinkController(std::string host);
  // Runs the stop when a controller is still attached (a process exiting
  // with a live controller), so that no worker outlives its object.
  ~LinkController() override;
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  const std::string& GetHost() const { return host_; }
  // Bit n set: gesture type code n is wanted by some attached controller.
  uint32_t GetGestureMask() const { return gestureMask_.load(std::memory_order_acquire); }

  // --- Attachment (application threads) ---

  // Registers `controller`, a handle of a controller of this host. The first
  // one starts the session and the three workers and returns once they run.
  // Then the subscription is brought up to date and, after the attach lock
  // is released, each of the controller's listeners gets OnAttached
  // (exceptions ignored). False for null, a controller of another host, or
  // when a worker could not be started (nothing is left running then).
  bool AttachController(Controller* controller);
  // Unregisters `controller`: its listeners get OnDetached (exceptions
  // ignored) and the subscription is brought up to date. The last one stops
  // everything: the links are closed (releasing blocked requests and
  // receives within one 50 ms socket time-out), queued tasks are discarded,
  // the workers joined and the session stopped; afterwards the link
  // controller reports no connection and no devices. False for null or when
  // nothing is attached; true otherwise, also when `controller` was not
  // attached.
  bool DetachController(Controller* controller);

  // AddListener's notice, with the controller-set lock held: while the
  // service is connected and no attached controller holds the listener yet,
  // OnServiceConnected (ListenerInternal only, exceptions ignored) and, when
  // a device is listed, OnConnected, for the attached controller of
  // `implementation`. True when the notices were given and OnConnected did
  // not throw.
  bool NotifyListenerAdded(ControllerImplementation* implementation, Listener* listener);
  // RemoveListener's notice: OnDetached for the first attached controller,
  // in address order, that holds the listener (when it throws, the search
  // goes on). False when none holds it.
  bool NotifyListenerRemoved(ControllerImplementation* implementation, Listener* listener);
  // Whether the calling thread is one of this link controller's workers.
  bool IsOwnWorkerThread() const;
  // Takes and releases the controller-set lock: once it returns, no
  // listener pass that began before the call is still running.
  void WaitForCallbacks();

  // Runs `change` on the feature names of `controller` under the
  // controller-set lock and, when it returns true, UpdateSubscriptions under
  // the same hold. UpdateSubscriptions' result, false when it did not run.
  bool ChangeFeatureNames(ControllerImplementation& controller,
                          const std::function<bool(std::set<std::string>&)>& change);

  // --- Tasks and subscriptions ---

  // Appends a task and wakes the task thread. A task posted while idle is
  // discarded by the next start.
  void PostTask(Request request, Completion completion);
  // Compares the union of the attached controllers' feature names with the
  // current subscription and posts the difference (added names first, then
  // removed ones); the gesture mask and the current subscription follow at
  // once. True when a task was posted; false while idle or without change.
  bool UpdateSubscriptions();
  // Posts a policy request with `flags`, unchanged. Flags whose top byte is
  // kBackgroundModeCode switch the background mode on for the rest of the
  // process. Nothing while idle.
  void SetPolicyFlags(uint32_t flags);

  // --- Connection, configuration, devices ---

  // The session's connect (true) and disconnect (false) callback. Connect:
  // posts the whole subscription again, loads the configuration and the
  // device list, then marks the service connected for every attached
  // controller and calls OnServiceConnected. Disconnect: a direct
  // OnDisconnected when a device was connected, the device records emptied,
  // the configuration no longer loaded, OnServiceDisconnected. Returns at
  // once while idle, or when the stop began meanwhile.
  void OnConnectionChanged(bool connected);
  // When the configuration is not loaded: gets every setting from the
  // service, marks it loaded and applies it. Under the history lock.
  void LoadConfig();
  // Applies settings received from the service (the load, configuration
  // events) and rebuilds the screen records. Requires the history lock.
  void ApplyConfigSettings(const Message::ConfigSettings& settings);
  // The handler's send: true at once for an empty map, else the session's
  // set-configuration request.
  bool SendConfig(const ValueMap& settings) override;
  // Requires the history lock. ReplaceDevices: the records become the
  // message's devices whose kind is not -1; the connect flag is set for
  // each. UpdateDevices: merges a device event by the devices' texts (kind
  // -1 removes, sets the disconnect flag; a new text adds, sets the connect
  // flag; a changed record sets the devices-changed flag) and gives whether
  // a disconnect is pending without a connect. Both keep at most
  // kMaxDeviceRecords records: further new devices are ignored.
  void ReplaceDevices(const Message::DeviceList& devices);
  bool UpdateDevices(const Message::DeviceList& devices);
  void ClearDevices();

  // --- Accessors (any thread) ---

  // Lock-free.
  bool IsServiceConnected() const { return serviceConnected_.load(std::memory_order_acquire); }
  bool IsConnected() const { return IsServiceConnected() && deviceCount_.load(std::memory_order_acquire) != 0; }
  bool HasFocus() const override { return focused_.load(std::memory_order_acquire); }
  uint32_t GetPolicyFlags() const { return session_.GetConfirmedPolicyFlags(); }
  void SetNoFocusNeeded(bool noFocusNeeded) { noFocusNeeded_.store(noFocusNeeded, std::memory_order_release); }
  bool IsBackgroundMode() const { return backgroundMode_.load(std::memory_order_acquire); }
  // The configuration (shared by every Config handed out), after
  // CheckLoaded and one hold of the history lock.
  Config GetConfig();
  // Copies of the device and screen records, in record order.
  DeviceList GetDevices();
  ScreenList GetScreens();

  // The history frame at `index`, 0 the newest, taken under the history lock;
  // the invalid frame when the index lies outside the history. The handle
  // keeps its frame alive after the frame leaves the history.
  Frame GetHistoryFrame(int index) const;
  // The whole history, newest first, copied under one hold of the history
  // lock: walks over several frames read this so that frames arriving
  // meanwhile cannot shift them.
  std::vector<Frame> GetHistorySnapshot() const;

  // Counters for tests and benchmarks, lock-free: frames put into the
  // incoming ring, and frames overwritten there before the dispatcher took
  // them (lost to a slow dispatcher); both since the process started.
  uint64_t FramesQueued() const { return framesQueued_.load(std::memory_order_relaxed); }
  uint64_t FramesOverwritten() const { return framesOverwritten_.load(std::memory_order_relaxed); }

 private:
  friend class LinkControllerTestPeer;
  using TaskPair = std::pair<Request, Completion>;
  using RecursiveLock = boost::unique_lock<boost::recursive_mutex>;

  // The start and stop sequences; require attachMutex_.
  bool StartLocked();
  void StopLocked();
  // Joins each worker that runs.
  void JoinWorkers();

  // The three workers' bodies.
  void RunTaskQueue();
  void RunEventReceiver();
  void RunDispatcher();

  // One received message: what the receiver does with it. Drops anything but
  // an event; handles frame, configuration, policy, device and log events.
  void HandleMessage(Message::Message& message);
  void HandleFrameEvent(Message::Event& event);
  // Sets the wake flag and wakes the dispatcher.
  void WakeDispatcher();
  // One dispatcher pass after the wake-up: takes the notices and frames,
  // calls the listeners. False when not running.
  bool DispatchOnce();
  void CallListeners(const Controller& controller, Listener* listener, uint32_t notices);

  // The session's connect callback: OnConnectionChanged(true) inline, or
  // posted to the task thread when the request that authenticated ran under
  // one of this object's locks.
  void OnSessionConnected();
  // The feature names' union over the attached controllers; requires the
  // controller-set lock.
  std::set<std::string> WantedFeatureNamesLocked() const;
  // Sets the device-related flags after the records changed; requires the
  // history lock.
  void DevicesChangedLocked();
  void RebuildScreensLocked();
  // After CheckLoaded, under the history lock: a list of handles on copies
  // of `records` (the device or screen records).
  template <class Handle, class Record>
  ListBaseImplementation<Handle> CopyRecords(const std::vector<Record>& records);

  // The listeners of the attached controllers, in address order; requires
  // the controller-set lock.
  template <class Visit>
  void ForEachAttachedListener(Visit visit);

  FrontmostTracker focusTracker_;
  ResourceClient session_;
  std::vector<ScreenImplementation> screens_;  // guarded by historyMutex_
  std::vector<DeviceImplementation> devices_;  // guarded by historyMutex_
  std::set<Controller*> attached_;  // written under attachMutex_ and controllerSetMutex_
  std::set<std::string> subscription_;  // guarded by controllerSetMutex_
  boost::circular_buffer<Frame> history_;   // guarded by historyMutex_; front is the newest
  boost::circular_buffer<Frame> incoming_;  // guarded by historyMutex_; back is the newest
  // Frames a dispatcher pass moved out of the full history, released at the
  // end of the pass, with no lock held. The dispatcher's alone.
  std::vector<Frame> retired_;
  std::array<boost::circular_buffer<LogRecord>, 2> logRings_;
  // The dispatcher exchanges the two under historyMutex_. The receiving ring
  // is filled under historyMutex_; the dispatch ring is read and emptied by
  // the dispatcher alone (under controllerSetMutex_).
  boost::circular_buffer<LogRecord>* dispatchLog_;
  boost::circular_buffer<LogRecord>* receivingLog_;
  std::deque<TaskPair> tasks_;  // guarded by taskMutex_
  // The handler first: the configuration points at it.
  ConfigMessageHandler configHandler_;
  const std::shared_ptr<ConfigImplementation> config_;

  boost::mutex attachMutex_;
  mutable boost::recursive_mutex historyMutex_;
  boost::recursive_mutex controllerSetMutex_;
  boost::mutex taskMutex_;
  boost::condition_variable taskCondition_;
  boost::mutex wakeMutex_;
  boost::condition_variable wakeCondition_;
  // The receiver's pause between the stop's closing of the links and its
  // clearing of running_ (a leaf; notified once running_ is false).
  boost::mutex receiverPauseMutex_;
  boost::condition_variable receiverPauseCondition_;

  std::atomic<int32_t> keepAliveCounter_{0};
  // Changed under controllerSetMutex_; read anywhere.
  std::atomic<bool> running_{false};
  std::atomic<bool> lastConnectionState_{false};
  std::atomic<bool> serviceConnected_{false};
  bool wake_ = false;  // guarded by wakeMutex_

  boost::thread taskThread_;
  boost::thread receiverThread_;
  boost::thread dispatcherThread_;
  StartBarrier startBarrier_{4};
  const std::string host_;

  std::atomic<bool> noFocusNeeded_{false};
  // The focus and paused flags are changed by the receiver under
  // historyMutex_; the notice flags are set under historyMutex_ or
  // controllerSetMutex_ and taken by the dispatcher under historyMutex_.
  std::atomic<bool> focused_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> focusChange_{false};
  std::atomic<bool> devicesChanged_{false};
  std::atomic<bool> connectNotice_{false};
  std::atomic<bool> disconnectNotice_{false};
  std::atomic<bool> backgroundMode_{false};
  std::atomic<std::size_t> deviceCount_{0};  // devices_.size(), for IsConnected
  std::atomic<uint32_t> gestureMask_{0};

  std::atomic<uint64_t> framesQueued_{0};
  std::atomic<uint64_t> framesOverwritten_{0};
  // Test-only: starting worker number n (1 task, 2 receiver, 3 dispatcher)
  // fails as if the system refused a thread; 0 for none.
  std::atomic<int> failWorkerStart_{0};
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_LINKCONTROLLER_H
