#ifndef TESTS_CLIENT_SUPPORT_SERVICEFIXTURE_H
#define TESTS_CLIENT_SUPPORT_SERVICEFIXTURE_H

// The tracking service for controller tests: an in-process stand-in on free
// ports with the session's command port pointed at it, a listener that
// records every callback with its thread, and waits with generous deadlines
// that fail with a message instead of hanging.

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DataStructures/Vorn.pb.h"
#include "client/Controller.h"
#include "client/ListenerInternal.h"
#include "client/LogRecord.h"
#include "client/link/ResourceClient.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace VornTest {

namespace wire = ::Vorn::Message;
using Vorn::Tools::TrackingStandin;

// Long enough for a loaded two-core machine under a sanitizer; a wait that
// runs out is a hang turned into a failure.
constexpr std::chrono::seconds kDeadline(30);

// The number of threads of this process.
inline int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Threads:") {
      int count = 0;
      status >> count;
      return count;
    }
  }
  return -1;
}

// A loopback port that nothing listens on for the life of the object: bound,
// never listening, so connections to it are refused and nobody else gets it.
class DeadPort {
 public:
  DeadPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socklen_t length = sizeof address;
      if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    }
  }
  ~DeadPort() {
    if (fd_ >= 0) close(fd_);
  }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Points the session's command port at `port` for the life of the object.
class CommandPortOverride {
 public:
  explicit CommandPortOverride(int port) { ResourceClient::SetCommandPortForTesting(port); }
  ~CommandPortOverride() { ResourceClient::SetCommandPortForTesting(0); }
  CommandPortOverride(const CommandPortOverride&) = delete;
  CommandPortOverride& operator=(const CommandPortOverride&) = delete;
};

inline TrackingStandin::Options StandinOptions(double framesPerSecond) {
  TrackingStandin::Options options;
  options.commandPort = 0;
  options.eventPort = 0;
  options.framesPerSecond = framesPerSecond;
  options.controlTimeout = std::chrono::minutes(2);  // only a hang should end a control call
  return options;
}

// A stand-in service on free ports that the next session start reaches.
class Service {
 public:
  explicit Service(double framesPerSecond = 0.0) : Service(StandinOptions(framesPerSecond)) {}
  explicit Service(TrackingStandin::Options options) : standin_(std::make_unique<TrackingStandin>(options)) {
    started_ = standin_->Start();
    if (started_) port_ = std::make_unique<CommandPortOverride>(standin_->CommandPort());
  }
  bool Started() const { return started_; }
  TrackingStandin& operator*() { return *standin_; }
  TrackingStandin* operator->() { return standin_.get(); }

  // The requests received so far, of `type` only when it is not 0.
  std::vector<Vorn::Tools::RequestRecord> Requests(int32_t type = 0) const {
    std::vector<Vorn::Tools::RequestRecord> all = standin_->Requests();
    if (type == 0) return all;
    std::vector<Vorn::Tools::RequestRecord> some;
    for (auto& record : all) {
      if (record.type == type) some.push_back(record);
    }
    return some;
  }

 private:
  std::unique_ptr<TrackingStandin> standin_;
  std::unique_ptr<CommandPortOverride> port_;
  bool started_ = false;
};

// An event envelope of `type`.
inline wire::Message EventOf(wire::Event::EventType type) {
  wire::Message message;
  message.set_type(wire::Message::Event);
  message.mutable_event()->set_type(type);
  return message;
}

// A frame event with frame `id`, naming `processId` (0 names none), with
// `paused` when given.
inline wire::Message FrameEventOf(int64_t id, uint32_t processId, int paused = -1) {
  wire::Message message = EventOf(wire::Event::Frame);
  wire::Event* event = message.mutable_event();
  *event->mutable_frame() = Vorn::Tools::FrameMessageBuilder(id, id * 1000).Build();
  if (processId != 0) event->set_processid(processId);
  if (paused >= 0) event->set_paused(paused != 0);
  return message;
}

inline uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

// One listener callback as it came.
struct Call {
  std::string name;
  std::thread::id thread;
  int64_t frameId = 0;  // OnFrame: the id of GetFrame(0); OnLogRecord: the record's text length
};

// Records every callback, in order, with its thread; tests wait for what
// they expect. Hooks run inside the callback (after it is recorded) to
// throw or to block.
class RecordingListener : public Vorn::ListenerInternal {
 public:
  using Hook = std::function<void(const Vorn::Controller&)>;

  void OnAttached(const Vorn::Controller& c) override { Record("OnAttached", c); }
  void OnConnected(const Vorn::Controller& c) override { Record("OnConnected", c); }
  void OnDisconnected(const Vorn::Controller& c) override { Record("OnDisconnected", c); }
  void OnDetached(const Vorn::Controller& c) override { Record("OnDetached", c); }
  void OnFrame(const Vorn::Controller& c) override { Record("OnFrame", c, c.GetFrame(0).GetId()); }
  void OnFocusGained(const Vorn::Controller& c) override { Record("OnFocusGained", c); }
  void OnFocusLost(const Vorn::Controller& c) override { Record("OnFocusLost", c); }
  void OnServiceConnected(const Vorn::Controller& c) override { Record("OnServiceConnected", c); }
  void OnServiceDisconnected(const Vorn::Controller& c) override { Record("OnServiceDisconnected", c); }
  void OnDevicesChanged(const Vorn::Controller& c) override { Record("OnDevicesChanged", c); }
  void OnLogRecord(const Vorn::Controller& c, const Vorn::LogRecord& record) override {
    Record("OnLogRecord", c, static_cast<int64_t>(record.text.size()));
  }

  // `hook` runs inside every later callback named `name`.
  void SetHook(const std::string& name, Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[name] = std::move(hook);
  }

  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Count(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const Call& call : calls_) count += call.name == name ? 1 : 0;
    return count;
  }
  std::vector<Call> CallsNamed(const std::string& name) const {
    std::vector<Call> some;
    for (const Call& call : Calls()) {
      if (call.name == name) some.push_back(call);
    }
    return some;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& call : Calls()) names.push_back(call.name);
    return names;
  }

  // Waits until `done` holds for the calls recorded; false after the
  // deadline.
  bool WaitUntil(const std::function<bool(const std::vector<Call>&)>& done,
                 std::chrono::milliseconds deadline = kDeadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return done(calls_); });
  }
  // Waits until `name` was called at least `count` times.
  bool WaitForCount(const std::string& name, int count, std::chrono::milliseconds deadline = kDeadline) const {
    return WaitUntil(
        [&](const std::vector<Call>& calls) {
          int seen = 0;
          for (const Call& call : calls) seen += call.name == name ? 1 : 0;
          return seen >= count;
        },
        deadline);
  }
  // Waits until OnFrame saw frame `id` as the newest.
  bool WaitForFrame(int64_t id, std::chrono::milliseconds deadline = kDeadline) const {
    return WaitUntil(
        [&](const std::vector<Call>& calls) {
          for (const Call& call : calls) {
            if (call.name == "OnFrame" && call.frameId == id) return true;
          }
          return false;
        },
        deadline);
  }

 private:
  void Record(const char* name, const Vorn::Controller& controller, int64_t frameId = 0) {
    Hook hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({name, std::this_thread::get_id(), frameId});
      auto found = hooks_.find(name);
      if (found != hooks_.end()) hook = found->second;
    }
    changed_.notify_all();
    if (hook) hook(controller);
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
  std::map<std::string, Hook> hooks_;
};

// Waits until the controller of `listener` is connected to `service`, the
// connection's requests are done (the repeated subscription is the last) and
// events published now reach it: the event link's subscription reaches the
// service some time after the link opens, and an event published before that
// is lost, so a log event is published until one is heard (OnLogRecord).
inline void Settle(Service& service, const RecordingListener& listener) {
  ASSERT_TRUE(listener.WaitForCount("OnConnected", 1)) << "no connection to the stand-in service";
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, 2));
  const int logs = listener.Count("OnLogRecord");
  bool heard = false;
  for (int attempt = 0; attempt < 30 && !heard; ++attempt) {
    service->PublishLog("settle");
    heard = listener.WaitForCount("OnLogRecord", logs + 1, std::chrono::seconds(1));
  }
  ASSERT_TRUE(heard) << "no event reaches the controller";
}

// Asks for policy flags and waits until the service's reply is in: tasks run
// in posting order, so once a subscription posted after the policy request
// is sent, the policy reply has been taken.
inline void SetPolicyFlagsAndWait(Service& service, Vorn::Controller& controller, uint32_t flags) {
  controller.SetPolicyFlags(flags);
  static int marker = 0;
  const std::size_t subscriptions = service.Requests(204).size();
  controller.AddFeatureNames({"PolicyMarker" + std::to_string(++marker)});
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, subscriptions + 1));
  ASSERT_EQ(controller.GetPolicyFlags(), flags);
}

// A gate a callback waits at until the test opens it; the test can wait
// until a callback has arrived there.
class Latch {
 public:
  // Called by the blocked callback.
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, kDeadline, [this] { return open_; });
  }
  bool WaitArrived(int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return arrived_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// Turns a hang into a failure: unless Done is called within `limit`, prints
// `what` and aborts the test program.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what)
      : what_(std::move(what)), thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!changed_.wait_for(lock, limit, [this] { return done_; })) {
            std::cerr << "watchdog: " << what_ << " (no end after " << limit.count() << " s)" << std::endl;
            std::abort();
          }
        }) {}
  ~Watchdog() {
    Done();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace VornTest

#endif  // TESTS_CLIENT_SUPPORT_SERVICEFIXTURE_H
