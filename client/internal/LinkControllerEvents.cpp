// The link controller's receiver and dispatcher threads and the frame
// history (see LinkController.h for the threads and the lock order).
#include <chrono>
#include <memory>
#include <utility>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

#include "DataStructures/MessageConverters.h"
#include "DataStructures/Vorn.pb.h"
#include "client/Controller.h"
#include "client/Listener.h"
#include "client/ListenerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/LinkController.h"

namespace Vorn {
namespace {

// How long the receiver pauses while there is no event link to read (not
// yet authenticated, or the service cannot be reached): about one socket
// time-out. The link's opening and the stop end the pause early.
constexpr std::chrono::milliseconds kNoEventLinkPause(50);

}  // namespace

template <class Visit>
void LinkController::ForEachAttachedListener(Visit visit) {
  for (Controller* controller : attached_) {
    auto* implementation = static_cast<ControllerImplementation*>(controller->GetImplementation());
    for (Listener* listener : implementation->GetListeners()) visit(*controller, listener);
  }
}

void LinkController::RunEventReceiver() {
  Message::Message message;
  while (running_.load()) {
    message.Clear();
    if (!session_.ReceiveEvent(message)) {
      if (session_.AreLinksClosed()) {
        // Closed by the stop, which clears running_ next and then wakes this
        // wait; the link's own wait would not end before its time-out.
        boost::unique_lock<boost::mutex> pause(receiverPauseMutex_);
        receiverPauseCondition_.wait_for(pause, boost::chrono::milliseconds(kNoEventLinkPause.count()),
                                         [this] { return !running_.load(); });
      } else if (!session_.IsEventLinkOpen()) {
        session_.WaitForEventLink(kNoEventLinkPause);
      }
      continue;
    }
    HandleMessage(message);
  }
}

void LinkController::HandleMessage(Message::Message& message) {
  if (message.type() != Message::Message::Event || !message.has_event()) return;
  Message::Event& event = *message.mutable_event();
  switch (event.type()) {
    case Message::Event::Frame:
      HandleFrameEvent(event);
      return;
    case Message::Event::Config: {
      RecursiveLock historyLock(historyMutex_);
      // Settings that changed before this connection's load are in the load.
      if (configHandler_.IsLoaded() && event.has_configsettings()) ApplyConfigSettings(event.configsettings());
      return;
    }
    case Message::Event::Policy:
      SetPolicyFlags(session_.GetRequestedPolicyFlags());
      return;
    case Message::Event::Devices: {
      RecursiveLock historyLock(historyMutex_);
      if (event.has_devicelist() && UpdateDevices(event.devicelist())) WakeDispatcher();
      return;
    }
    case Message::Event::Log: {
      {
        RecursiveLock historyLock(historyMutex_);
        LogRecord record;
        if (event.has_logmessage()) LogRecordFromMessage(event.logmessage(), record);
        if (record.text.size() > kMaxLogTextBytes) record.text.resize(kMaxLogTextBytes);
        receivingLog_->push_back(std::move(record));
      }
      WakeDispatcher();
      return;
    }
    default:
      return;
  }
}

void LinkController::HandleFrameEvent(Message::Event& event) {
  {
    RecursiveLock historyLock(historyMutex_);
    if (running_.load()) {
      bool accept = true;
      if (event.processid() != 0) {
        const bool frontmost = focusTracker_.IsFrontmost(static_cast<int32_t>(event.processid()));
        if (frontmost != focused_.load()) {
          focused_.store(frontmost);
          focusChange_.store(IsConnected());
          if (frontmost) configHandler_.ApplyRegistered();
        }
        if ((session_.GetConfirmedPolicyFlags() & 1u) != 0) {
          if (backgroundMode_.load()) {
            const bool paused = frontmost ? false : event.paused();
            if (paused != paused_.load()) {
              paused_.store(paused);
              focusChange_.store(true);
              incoming_.clear();
            }
            accept = !paused_.load();
          }
        } else {
          accept = noFocusNeeded_.load() || host_ != LocalHostName() || frontmost;
        }
      }
      if (accept) {
        // The wire frame moves into its implementation; nothing is copied.
        auto implementation = std::make_shared<FrameImplementation>(std::move(*event.mutable_frame()));
        Frame frame(implementation.get());
        if (incoming_.full()) framesOverwritten_.fetch_add(1, std::memory_order_relaxed);
        incoming_.push_back(std::move(frame));
        framesQueued_.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  WakeDispatcher();
  if (keepAliveCounter_.fetch_add(1) + 1 >= kKeepAliveInterval) {
    session_.KeepAlive(0, std::string(), std::string());
    keepAliveCounter_.store(0);
  }
}

void LinkController::WakeDispatcher() {
  boost::lock_guard<boost::mutex> wakeLock(wakeMutex_);
  wake_ = true;
  wakeCondition_.notify_all();
}

void LinkController::RunDispatcher() {
  while (DispatchOnce()) {
  }
}

bool LinkController::DispatchOnce() {
  {
    boost::unique_lock<boost::mutex> wakeLock(wakeMutex_);
    while (running_.load() && !wake_) wakeCondition_.wait(wakeLock);
    wake_ = false;
  }
  if (!running_.load()) return false;

  uint32_t notices = 0;
  {
    RecursiveLock historyLock(historyMutex_);
    // Device and focus notices wait for the service connection.
    if (IsServiceConnected()) {
      if (devicesChanged_.exchange(false)) notices |= kNoticeDevicesChanged;
      if (focusChange_.exchange(false)) notices |= kNoticeFocusChanged;
      if (connectNotice_.exchange(false)) notices |= kNoticeConnected;
      if (disconnectNotice_.exchange(false)) notices |= kNoticeDisconnected;
    }
    if (running_.load()) {
      if (!incoming_.empty()) {
        // Oldest first to the front: the newest ends at index 0. The frames
        // that fall out of a full history are let go after the lock: freeing
        // a frame's tree is the costliest part of a pass, and the receiver
        // waits for this lock.
        for (Frame& frame : incoming_) {
          if (history_.full()) {
            retired_.push_back(std::move(history_.back()));
            history_.pop_back();
          }
          history_.push_front(std::move(frame));
        }
        incoming_.clear();
        notices |= kNoticeFrames;
      }
      if (!receivingLog_->empty()) {
        std::swap(dispatchLog_, receivingLog_);
        receivingLog_->clear();
        notices |= kNoticeLogRecords;
      }
    }
  }

  {
    RecursiveLock setLock(controllerSetMutex_);
    if (running_.load() && notices != 0) {
      ForEachAttachedListener(
          [&](const Controller& controller, Listener* listener) { CallListeners(controller, listener, notices); });
    }
    dispatchLog_->clear();
  }
  // After the listeners: OnFrame does not wait for the frees.
  retired_.clear();
  return true;
}

void LinkController::CallListeners(const Controller& controller, Listener* listener, uint32_t notices) {
  // An exception ends this listener's calls of the pass, except one from the
  // focus notice, after which its OnFrame still comes.
  try {
    if ((notices & kNoticeDisconnected) != 0) {
      listener->OnDisconnected(controller);
      if ((notices & kNoticeConnected) != 0) listener->OnConnected(controller);
    } else if ((notices & kNoticeConnected) != 0) {
      listener->OnConnected(controller);
    }
    if (auto* internal = dynamic_cast<ListenerInternal*>(listener)) {
      if ((notices & kNoticeDevicesChanged) != 0) internal->OnDevicesChanged(controller);
      if ((notices & kNoticeLogRecords) != 0) {
        for (const LogRecord& record : *dispatchLog_) internal->OnLogRecord(controller, record);
      }
    }
    if ((notices & kNoticeFocusChanged) != 0) {
      try {
        if (focused_.load() || (backgroundMode_.load() && !paused_.load())) {
          listener->OnFocusGained(controller);
        } else {
          listener->OnFocusLost(controller);
        }
      } catch (...) {
      }
    }
    if ((notices & kNoticeFrames) != 0) listener->OnFrame(controller);
  } catch (...) {
  }
}

Frame LinkController::GetHistoryFrame(int index) const {
  {
    RecursiveLock historyLock(historyMutex_);
    if (index >= 0 && static_cast<std::size_t>(index) < history_.size()) {
      return history_[static_cast<std::size_t>(index)];
    }
  }
  // Outside the lock: the invalid frame's first use takes the registry lock.
  return InvalidFrame();
}

std::vector<Frame> LinkController::GetHistorySnapshot() const {
  std::vector<Frame> snapshot;
  RecursiveLock historyLock(historyMutex_);
  snapshot.reserve(history_.size());
  for (const Frame& frame : history_) snapshot.push_back(frame);
  return snapshot;
}

}  // namespace Vorn
