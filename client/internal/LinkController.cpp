#include "client/internal/LinkController.h"

#include <unistd.h>

#include <cassert>
#include <map>
#include <unordered_map>
#include <mutex>
#include <utility>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

#include "DataStructures/MessageConverters.h"
#include "DataStructures/Vorn.pb.h"
#include "client/Controller.h"
#include "client/Listener.h"
#include "client/ListenerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "client/internal/GestureCodes.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/ListBaseImplementation.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"
#include "runtime/CoreContext.h"
#include "runtime/GlobalCoreContext.h"

namespace Vorn {
namespace {

// The registry of link controllers: made on first use, destroyed at process
// exit (which destroys the link controllers).
struct LinkControllerRegistry {
  boost::mutex mutex;
  std::map<std::string, std::shared_ptr<LinkController>> controllers;  // guarded by mutex
};

LinkControllerRegistry& Registry() {
  static LinkControllerRegistry registry;
  return registry;
}

// Makes sure the process-wide link manager exists in the root context, so that
// every slot for it in the process finds the same one. Runs once, from the
// first GetForHost.
void EnsureGlobalLinkManager() {
  std::shared_ptr<CoreContext> previous = CoreContext::MakeCurrent(GlobalCoreContext::Instance());
  // The caller's context comes back even when making the manager throws.
  struct RestoreOnExit {
    std::shared_ptr<CoreContext>& saved;
    ~RestoreOnExit() { CoreContext::RestoreCurrent(saved); }
  } restore{previous};
  // Finds the manager in the root, or makes one and adds it there; the slot
  // itself is not kept.
  AutoRequired<LinkManager> linkManager;
}

// The session finds the link manager from the constructing thread's current
// context: the root, whatever context the caller of GetForHost runs in.
struct RootContextScope {
  std::shared_ptr<CoreContext> previous = CoreContext::MakeCurrent(GlobalCoreContext::Instance());
  ~RootContextScope() { CoreContext::RestoreCurrent(previous); }
};

ControllerImplementation* ImplementationOf(const Controller* controller) {
  return static_cast<ControllerImplementation*>(controller->GetImplementation());
}

// The link controller whose worker the current thread is, null on any other
// thread.
thread_local const LinkController* tlsWorkerOf = nullptr;

struct WorkerScope {
  explicit WorkerScope(const LinkController* owner) { tlsWorkerOf = owner; }
  ~WorkerScope() { tlsWorkerOf = nullptr; }
};

// How many session requests the current thread is making under a lock of a
// link controller (the history lock or the configuration handler's lock). A
// connect callback that such a request brings must not run on this thread.
thread_local int tlsRequestsUnderLock = 0;

struct RequestUnderLock {
  RequestUnderLock() { ++tlsRequestsUnderLock; }
  ~RequestUnderLock() { --tlsRequestsUnderLock; }
  RequestUnderLock(const RequestUnderLock&) = delete;
  RequestUnderLock& operator=(const RequestUnderLock&) = delete;
};

// Calls `call`, dropping whatever it throws: listener code never unwinds
// into the library.
template <class Call>
bool CallIgnoringExceptions(Call&& call) {
  try {
    call();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

const std::string& LocalHostName() {
  static const std::string host("localhost");
  return host;
}

std::shared_ptr<LinkController> LinkController::GetForHost(const std::string& host) {
  // The root context first: statics are destroyed in the reverse order of
  // their making, so the registry's link controllers go before it.
  static std::once_flag linkManagerMade;
  std::call_once(linkManagerMade, EnsureGlobalLinkManager);
  LinkControllerRegistry& registry = Registry();

  boost::lock_guard<boost::mutex> lock(registry.mutex);
  std::shared_ptr<LinkController>& entry = registry.controllers[host];
  if (!entry) {
    RootContextScope root;
    entry = std::make_shared<LinkController>(host);
  }
  return entry;
}

LinkController& LinkController::Local() {
  // Entries are never removed, so the pointer stays valid for the process.
  static LinkController* const local = GetForHost(LocalHostName()).get();
  return *local;
}

LinkController::LinkController(std::string host)
    : focusTracker_(static_cast<int32_t>(getpid())),
      history_(kHistoryCapacity),
      incoming_(kIncomingCapacity),
      logRings_{boost::circular_buffer<LogRecord>(kLogCapacity), boost::circular_buffer<LogRecord>(kLogCapacity)},
      dispatchLog_(&logRings_[0]),
      receivingLog_(&logRings_[1]),
      config_(std::make_shared<ConfigImplementation>()),
      host_(std::move(host)) {
  config_->SetActiveHandler(&configHandler_);
  configHandler_.SetOwner(this);
  RegisterGestureSettings(configHandler_);
}

LinkController::~LinkController() {
  boost::lock_guard<boost::mutex> lock(attachMutex_);
  if (running_.load()) StopLocked();
}

// --- Attachment --------------------------------------------------------------

bool LinkController::AttachController(Controller* controller) {
  if (controller == nullptr) return false;
  assert(!IsOwnWorkerThread() && "a listener callback must not attach a controller");
  ControllerImplementation* implementation = ImplementationOf(controller);
  {
    boost::lock_guard<boost::mutex> attachLock(attachMutex_);
    if (implementation->GetLinkController().GetHost() != host_) return false;
    if (attached_.empty() && !StartLocked()) return false;
    {
      RecursiveLock setLock(controllerSetMutex_);
      attached_.insert(controller);
    }
    UpdateSubscriptions();
  }
  for (Listener* listener : implementation->GetListeners()) {
    CallIgnoringExceptions([&] { listener->OnAttached(*controller); });
  }
  return true;
}

bool LinkController::DetachController(Controller* controller) {
  if (controller == nullptr) return false;
  assert(!IsOwnWorkerThread() && "a listener callback must not detach a controller");
  boost::lock_guard<boost::mutex> attachLock(attachMutex_);
  // Only attach and detach change the set, both under the attach lock, so it
  // may be read here without the controller-set lock.
  if (attached_.empty()) return false;
  if (attached_.size() == 1 && attached_.count(controller) != 0) {
    // The last one: release a request or receive blocked on the service
    // before waiting for the controller-set lock, which a listener pass
    // stalled behind such a request may hold.
    session_.Disconnect();
  }
  {
    RecursiveLock setLock(controllerSetMutex_);
    if (attached_.count(controller) != 0) {
      for (Listener* listener : ImplementationOf(controller)->GetListeners()) {
        CallIgnoringExceptions([&] { listener->OnDetached(*controller); });
      }
      attached_.erase(controller);
    }
  }
  UpdateSubscriptions();
  if (attached_.empty()) StopLocked();
  return true;
}

bool LinkController::StartLocked() {
  {
    // A connect callback of the last run that came after its stop posted
    // nothing that belongs to this one.
    boost::lock_guard<boost::mutex> taskLock(taskMutex_);
    tasks_.clear();
  }
  session_.Start(
      host_, [this] { OnSessionConnected(); }, [this] { OnConnectionChanged(false); });
  startBarrier_.Reset();
  try {
    const auto start = [this](int number, void (LinkController::*body)()) {
      if (failWorkerStart_.load() == number) throw boost::thread_resource_error();
      return boost::thread([this, body] {
        WorkerScope worker(this);
        if (startBarrier_.Wait()) (this->*body)();
      });
    };
    taskThread_ = start(1, &LinkController::RunTaskQueue);
    receiverThread_ = start(2, &LinkController::RunEventReceiver);
    dispatcherThread_ = start(3, &LinkController::RunDispatcher);
  } catch (...) {
    // Let the workers already started go instead of waiting for a party
    // that never comes.
    startBarrier_.Cancel();
    JoinWorkers();
    session_.Disconnect();
    session_.Stop();
    return false;
  }
  {
    boost::lock_guard<boost::mutex> wakeLock(wakeMutex_);
    wake_ = false;
  }
  keepAliveCounter_.store(0);
  {
    RecursiveLock setLock(controllerSetMutex_);
    running_.store(true);
  }
  startBarrier_.Wait();
  return true;
}

void LinkController::StopLocked() {
  // Before waiting for any lock: a listener pass may be stalled behind a
  // request blocked on the service.
  session_.Disconnect();
  {
    RecursiveLock setLock(controllerSetMutex_);
    running_.store(false);
    subscription_.clear();
  }
  {
    boost::lock_guard<boost::mutex> pause(receiverPauseMutex_);
    receiverPauseCondition_.notify_all();
  }
  configHandler_.SetLoaded(false);
  {
    boost::lock_guard<boost::mutex> taskLock(taskMutex_);
    tasks_.clear();
    taskCondition_.notify_all();
  }
  WakeDispatcher();
  JoinWorkers();
  // Emptied after the joins: the dispatcher may be delivering the dispatch
  // log ring under the controller-set lock until it ends. Nothing appends
  // once running is false.
  {
    RecursiveLock historyLock(historyMutex_);
    incoming_.clear();
    history_.clear();
    receivingLog_->clear();
    dispatchLog_->clear();
    // No connection outlives the stop: a later start must not announce one.
    devices_.clear();
    deviceCount_.store(0);
    connectNotice_.store(false);
    disconnectNotice_.store(false);
    devicesChanged_.store(false);
    focusChange_.store(false);
  }
  serviceConnected_.store(false);
  lastConnectionState_.store(false);
  configHandler_.SetLoaded(false);
  session_.Stop();
}

bool LinkController::IsOwnWorkerThread() const { return tlsWorkerOf == this; }

void LinkController::JoinWorkers() {
  for (boost::thread* worker : {&taskThread_, &receiverThread_, &dispatcherThread_}) {
    if (worker->joinable()) worker->join();
  }
}

bool LinkController::NotifyListenerAdded(ControllerImplementation* implementation, Listener* listener) {
  RecursiveLock setLock(controllerSetMutex_);
  if (listener == nullptr || !IsServiceConnected()) return false;
  Controller* target = nullptr;
  for (Controller* controller : attached_) {
    ControllerImplementation* attached = ImplementationOf(controller);
    if (attached->GetListeners().count(listener) != 0) return false;
    if (attached == implementation) target = controller;
  }
  if (target == nullptr) return false;
  if (auto* internal = dynamic_cast<ListenerInternal*>(listener)) {
    CallIgnoringExceptions([&] { internal->OnServiceConnected(*target); });
  }
  if (!IsConnected()) return true;
  return CallIgnoringExceptions([&] { listener->OnConnected(*target); });
}

bool LinkController::NotifyListenerRemoved(ControllerImplementation*, Listener* listener) {
  RecursiveLock setLock(controllerSetMutex_);
  if (listener == nullptr) return false;
  for (Controller* controller : attached_) {
    if (ImplementationOf(controller)->GetListeners().count(listener) == 0) continue;
    if (CallIgnoringExceptions([&] { listener->OnDetached(*controller); })) return true;
  }
  return false;
}

void LinkController::WaitForCallbacks() { RecursiveLock setLock(controllerSetMutex_); }

bool LinkController::ChangeFeatureNames(ControllerImplementation& controller,
                                        const std::function<bool(std::set<std::string>&)>& change) {
  RecursiveLock setLock(controllerSetMutex_);
  if (!change(controller.MutableFeatureNamesLocked())) return false;
  return UpdateSubscriptions();
}

// --- Tasks and subscriptions ------------------------------------------------

void LinkController::PostTask(Request request, Completion completion) {
  boost::lock_guard<boost::mutex> taskLock(taskMutex_);
  tasks_.emplace_back(std::move(request), std::move(completion));
  taskCondition_.notify_all();
}

void LinkController::RunTaskQueue() {
  boost::unique_lock<boost::mutex> taskLock(taskMutex_);
  while (running_.load()) {
    while (!tasks_.empty()) {
      TaskPair task = std::move(tasks_.front());
      tasks_.pop_front();
      taskLock.unlock();
      const bool result = task.first();
      if (task.second) task.second(result);
      taskLock.lock();
    }
    if (!running_.load()) break;
    taskCondition_.wait(taskLock);
  }
}

std::set<std::string> LinkController::WantedFeatureNamesLocked() const {
  std::set<std::string> wanted;
  for (Controller* controller : attached_) {
    const std::set<std::string>& names = ImplementationOf(controller)->FeatureNamesLocked();
    wanted.insert(names.begin(), names.end());
  }
  return wanted;
}

bool LinkController::UpdateSubscriptions() {
  RecursiveLock setLock(controllerSetMutex_);
  if (!running_.load()) return false;
  std::set<std::string> wanted = WantedFeatureNamesLocked();
  if (wanted == subscription_) return false;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  for (const std::string& name : wanted) {
    if (subscription_.count(name) == 0) added.push_back(name);
  }
  for (const std::string& name : subscription_) {
    if (wanted.count(name) == 0) removed.push_back(name);
  }
  if (!added.empty()) {
    PostTask([this, added] { return session_.Subscribe(added, true); }, Completion());
  }
  if (!removed.empty()) {
    PostTask([this, removed] { return session_.Subscribe(removed, false); }, Completion());
  }
  uint32_t mask = 0;
  for (const std::string& name : wanted) {
    const int32_t type = GestureTypeFromName(name);
    if (type != -1) mask |= 1u << (static_cast<uint32_t>(type) & 31u);
  }
  gestureMask_.store(mask, std::memory_order_release);
  subscription_ = std::move(wanted);
  return !added.empty() || !removed.empty();
}

void LinkController::SetPolicyFlags(uint32_t flags) {
  RecursiveLock setLock(controllerSetMutex_);
  if (!running_.load()) return;
  if ((flags >> 24) == kBackgroundModeCode) backgroundMode_.store(true);
  PostTask([this, flags] { return session_.SetPolicyFlags(flags); }, Completion());
}

// --- Connection -------------------------------------------------------------

void LinkController::OnSessionConnected() {
  if (tlsRequestsUnderLock > 0) {
    // The request that authenticated runs under the history or the
    // configuration handler's lock; the callback takes the controller-set
    // lock, which comes before both.
    PostTask(
        [this] {
          OnConnectionChanged(true);
          return true;
        },
        Completion());
    return;
  }
  OnConnectionChanged(true);
}

void LinkController::OnConnectionChanged(bool connected) {
  if (!running_.load()) return;
  RecursiveLock setLock(controllerSetMutex_);
  if (!running_.load()) return;
  lastConnectionState_.store(connected);
  bool directDisconnect = false;
  if (connected) {
    subscription_.clear();
    UpdateSubscriptions();
    setLock.unlock();
    LoadConfig();
    configHandler_.CheckLoaded();
    {
      RecursiveLock historyLock(historyMutex_);
      Message::DeviceList devices;
      {
        RequestUnderLock marker;
        if (!session_.RequestDeviceList(devices)) devices.Clear();
      }
      ReplaceDevices(devices);
    }
    setLock.lock();
    // A disconnect callback came in between, or the stop began.
    if (!lastConnectionState_.load() || !running_.load()) return;
  } else {
    directDisconnect = IsConnected();
    {
      RecursiveLock historyLock(historyMutex_);
      ClearDevices();
    }
    configHandler_.SetLoaded(false);
  }
  for (Controller* controller : attached_) {
    const std::set<Listener*> listeners = ImplementationOf(controller)->GetListeners();
    serviceConnected_.store(connected);
    keepAliveCounter_.store(connected ? 0 : kKeepAliveAfterDisconnect);
    focusChange_.store(focused_.load());
    if (directDisconnect) {
      for (Listener* listener : listeners) {
        disconnectNotice_.store(false);
        CallIgnoringExceptions([&] { listener->OnDisconnected(*controller); });
      }
    }
    for (Listener* listener : listeners) {
      auto* internal = dynamic_cast<ListenerInternal*>(listener);
      if (internal == nullptr) continue;
      CallIgnoringExceptions([&] {
        if (connected) {
          internal->OnServiceConnected(*controller);
        } else {
          internal->OnServiceDisconnected(*controller);
        }
      });
    }
  }
  setLock.unlock();
  // OnConnected follows from the connect notice through the dispatcher: wake
  // it now rather than at the next frame.
  WakeDispatcher();
}

// --- Configuration ----------------------------------------------------------

void LinkController::LoadConfig() {
  RecursiveLock historyLock(historyMutex_);
  if (configHandler_.IsLoaded()) return;
  Message::ConfigSettings settings;
  bool loaded = false;
  {
    RequestUnderLock marker;
    loaded = session_.GetAllConfig(settings);
  }
  if (!loaded) return;
  configHandler_.SetLoaded(true);
  ApplyConfigSettings(settings);
}

void LinkController::ApplyConfigSettings(const Message::ConfigSettings& settings) {
  ValueMap values;
  SettingsFromMessage(settings, &values);
  configHandler_.ApplyServiceSettings(values);
  RebuildScreensLocked();
}

void LinkController::RebuildScreensLocked() {
  screens_.clear();
  for (int i = 0; i < kScreenKeyCount; ++i) {
    const Value value = configHandler_.Get("screen_calibration" + std::to_string(i));
    std::vector<double> numbers;
    if (const ValueList* list = value.Get<ValueList>()) {
      numbers.reserve(list->size());
      for (const Value& element : *list) numbers.push_back(ValueToDouble(element));
    } else if (!ValueIsNull(value)) {
      numbers.push_back(ValueToDouble(value));
    }
    if (numbers.size() != 9) continue;
    const auto vector = [&numbers](std::size_t first) {
      return Vector3(static_cast<float>(numbers[first]), static_cast<float>(numbers[first + 1]),
                     static_cast<float>(numbers[first + 2]));
    };
    const Vector3 horizontal = vector(3);
    if (horizontal.x * horizontal.x + horizontal.y * horizontal.y + horizontal.z * horizontal.z == 0.0f) continue;
    ScreenImplementation screen(vector(0), horizontal, vector(6), i);
    if (screen.GetPropertyA() > 0) screens_.push_back(screen);
  }
}

bool LinkController::SendConfig(const ValueMap& settings) {
  if (settings.empty()) return true;
  RequestUnderLock marker;
  return session_.SetConfig(settings);
}

Config LinkController::GetConfig() {
  configHandler_.CheckLoaded();
  { RecursiveLock historyLock(historyMutex_); }
  return Config(config_);
}

// --- Devices ----------------------------------------------------------------

void LinkController::ReplaceDevices(const Message::DeviceList& devices) {
  devices_.clear();
  for (const Message::Device& device : devices.devices()) {
    DeviceRecord record;
    DeviceFromMessage(device, record);
    if (record.kind == -1 || devices_.size() >= kMaxDeviceRecords) continue;
    devices_.emplace_back(record);
    connectNotice_.store(true);
  }
  deviceCount_.store(devices_.size());
}

namespace {

bool SameDevice(const DeviceRecord& a, const DeviceRecord& b) {
  const auto same = [](const Vector3d& u, const Vector3d& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  return a.viewAngleZ == b.viewAngleZ && a.viewAngleX == b.viewAngleX && a.range == b.range &&
         same(a.centre, b.centre) && same(a.vectorB, b.vectorB) && same(a.vectorC, b.vectorC) &&
         a.kind == b.kind && a.flagA == b.flagA && a.flagB == b.flagB && a.flagC == b.flagC;
}

}  // namespace

bool LinkController::UpdateDevices(const Message::DeviceList& devices) {
  // Records by text, so that an event listing many devices costs no more
  // than one pass over it.
  std::unordered_map<std::string, std::size_t> byText;
  byText.reserve(devices_.size());
  for (std::size_t i = 0; i < devices_.size(); ++i) byText.emplace(devices_[i].GetRecord().text, i);
  for (const Message::Device& device : devices.devices()) {
    DeviceRecord record;
    DeviceFromMessage(device, record);
    const auto known = byText.find(record.text);
    if (known == byText.end()) {
      if (record.kind == -1 || devices_.size() >= kMaxDeviceRecords) continue;
      byText.emplace(record.text, devices_.size());
      devices_.emplace_back(record);
      connectNotice_.store(true);
    } else if (record.kind == -1) {
      // The last record moves into the place of the one that goes.
      disconnectNotice_.store(true);
      const std::size_t place = known->second;
      byText.erase(known);
      if (place + 1 != devices_.size()) {
        devices_[place] = devices_.back();
        byText[devices_[place].GetRecord().text] = place;
      }
      devices_.pop_back();
    } else if (!SameDevice(devices_[known->second].GetRecord(), record)) {
      devices_[known->second] = DeviceImplementation(record);
      devicesChanged_.store(true);
    }
  }
  deviceCount_.store(devices_.size());
  return disconnectNotice_.load() && !connectNotice_.load();
}

void LinkController::ClearDevices() {
  devices_.clear();
  deviceCount_.store(0);
}

template <class Handle, class Record>
ListBaseImplementation<Handle> LinkController::CopyRecords(const std::vector<Record>& records) {
  configHandler_.CheckLoaded();
  ListBaseImplementation<Handle> list;
  RecursiveLock historyLock(historyMutex_);
  list.elements.reserve(records.size());
  for (const Record& record : records) list.elements.emplace_back(record);
  return list;
}

DeviceList LinkController::GetDevices() { return DeviceList(CopyRecords<Device>(devices_)); }

ScreenList LinkController::GetScreens() { return ScreenList(CopyRecords<Screen>(screens_)); }

}  // namespace Vorn
