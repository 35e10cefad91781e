// The link controller's receiver and dispatcher against an in-process
// stand-in service: frames into the history and one OnFrame per pass, the
// focus policy driven one message at a time, the keep-alive and the
// reconnection after a refused one, the heartbeat's expiry, listeners whose
// callbacks throw, and listeners removed and destroyed while frames flow.
#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/ControllerInternal.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "tests/client/support/ServiceFixture.h"

namespace {

using namespace VornTest;

Vorn::LinkController& Local() { return Vorn::LinkController::Local(); }

// What the receiver does with one message, on this thread.
void Deliver(Vorn::LinkController& link, wire::Message message) {
  Vorn::LinkControllerTestPeer(link).HandleMessage(message);
}

std::vector<int64_t> FrameIds(const std::vector<Call>& calls) {
  std::vector<int64_t> ids;
  for (const Call& call : calls) {
    if (call.name == "OnFrame") ids.push_back(call.frameId);
  }
  return ids;
}

// --- history and batching ------------------------------------------------------

TEST(Dispatcher, FramesArrivingDuringAPassMakeOneOnFrameAndTheHistoryKeepsTheLastSixty) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);

  struct Row {
    int frames;
    int64_t base;
  };
  for (const Row row : {Row{3, 1000}, Row{70, 2000}}) {
    SCOPED_TRACE(row.frames);
    // The pass delivering frame `base` blocks inside OnFrame.
    Latch latch;
    listener.SetHook("OnFrame", [&, row](const Vorn::Controller& c) {
      if (c.GetFrame(0).GetId() == row.base) latch.Arrive();
    });
    Deliver(Local(), FrameEventOf(row.base, 0));
    ASSERT_TRUE(latch.WaitArrived()) << "the dispatcher did not reach the blocking listener";
    const int before = listener.Count("OnFrame");
    const uint64_t queuedBefore = Local().FramesQueued();
    const uint64_t overwrittenBefore = Local().FramesOverwritten();
    for (int i = 1; i <= row.frames; ++i) Deliver(Local(), FrameEventOf(row.base + i, 0));
    EXPECT_EQ(Local().FramesQueued() - queuedBefore, static_cast<uint64_t>(row.frames));
    EXPECT_EQ(Local().FramesOverwritten() - overwrittenBefore,
              static_cast<uint64_t>(std::max(0, row.frames - 60)));

    // What the next pass's OnFrame sees, read inside it.
    std::vector<int64_t> seen;
    listener.SetHook("OnFrame", [&](const Vorn::Controller& c) {
      if (!seen.empty()) return;
      for (int index = -1; index <= 60; ++index) seen.push_back(c.GetFrame(index).GetId());
    });
    latch.Open();
    ASSERT_TRUE(listener.WaitForFrame(row.base + row.frames));
    listener.SetHook("OnFrame", nullptr);
    // One more frame: its OnFrame is the next one, so the batch made one.
    Deliver(Local(), FrameEventOf(row.base + 500, 0));
    ASSERT_TRUE(listener.WaitForFrame(row.base + 500));
    const std::vector<int64_t> ids = FrameIds(listener.Calls());
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(before + 2));
    EXPECT_EQ(ids[static_cast<std::size_t>(before)], row.base + row.frames);

    ASSERT_EQ(seen.size(), 62u);
    EXPECT_EQ(seen.front(), -1) << "GetFrame(-1) is the invalid frame";
    if (row.frames == 3) {
      EXPECT_EQ(std::vector<int64_t>(seen.begin() + 1, seen.begin() + 5),
                (std::vector<int64_t>{row.base + 3, row.base + 2, row.base + 1, row.base}));
    } else {
      // Exactly the last sixty, the newest at 0 and the oldest at 59.
      for (int index = 0; index < 60; ++index) EXPECT_EQ(seen[static_cast<std::size_t>(index + 1)], row.base + 70 - index);
      EXPECT_EQ(seen.back(), -1) << "GetFrame(60) is the invalid frame";
    }
  }
}

// --- focus and policy ------------------------------------------------------------

enum class Pid { None, Own, Other };
enum class Focus { None, Gained, Lost };

const char* FocusName(Focus focus) {
  return focus == Focus::Gained ? "OnFocusGained" : focus == Focus::Lost ? "OnFocusLost" : "no focus call";
}

uint32_t ProcessIdOf(Pid pid) {
  return pid == Pid::None ? 0u : pid == Pid::Own ? OwnProcessId() : OwnProcessId() + 1;
}

// Delivers one frame event, then a marker frame that names no process; the
// marker's OnFrame ends the pass that took the event's notices. Gives the
// focus call of those passes and whether the event's frame reached the
// history.
struct Outcome {
  bool accepted = false;
  Focus focus = Focus::None;
};

Outcome DeliverAndObserve(Vorn::LinkController& link, RecordingListener& listener, int64_t id, Pid pid,
                          int paused = -1) {
  const std::size_t from = listener.Calls().size();
  Deliver(link, FrameEventOf(id, ProcessIdOf(pid), paused));
  const int64_t marker = id + 1;
  Deliver(link, FrameEventOf(marker, 0));
  EXPECT_TRUE(listener.WaitForFrame(marker)) << "no pass after frame " << id;
  Outcome outcome;
  const std::vector<Call> calls = listener.Calls();
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].name == "OnFocusGained") outcome.focus = Focus::Gained;
    if (calls[i].name == "OnFocusLost") outcome.focus = Focus::Lost;
  }
  for (const Vorn::Frame& frame : link.GetHistorySnapshot()) outcome.accepted |= frame.GetId() == id;
  return outcome;
}

TEST(ReceiverPolicy, FramesPassByFocusPolicyHostAndTheNoFocusFlag) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);
  RecordingListener otherListener;
  Vorn::ControllerInternal otherHost(otherListener, "127.0.0.1");
  Settle(service, otherListener);
  auto& other = *Vorn::LinkController::GetForHost("127.0.0.1");

  struct Row {
    const char* what;
    bool defaultHost;
    uint32_t policy;  // flags the service confirms
    bool noFocusNeeded;
    Pid pid;
    bool accepted;
    Focus focus;
  };
  // One sequence: the focus carries over from row to row.
  const Row rows[] = {
      {"own process: accepted, the focus comes", true, 0, false, Pid::Own, true, Focus::Gained},
      {"another process: dropped, the focus goes", true, 0, false, Pid::Other, false, Focus::Lost},
      {"no process named: accepted, focus unchanged", true, 0, false, Pid::None, true, Focus::None},
      {"another process again: dropped, no change", true, 0, false, Pid::Other, false, Focus::None},
      {"no focus needed: accepted", true, 0, true, Pid::Other, true, Focus::None},
      {"own process, no focus needed: the focus comes", true, 0, true, Pid::Own, true, Focus::Gained},
      {"policy bit 0: another process accepted, the focus goes", true, 1, false, Pid::Other, true, Focus::Lost},
      {"policy bit 0, own process", true, 1, false, Pid::Own, true, Focus::Gained},
      {"another host: another process accepted", false, 0, false, Pid::Other, true, Focus::None},
      {"another host: own process, the focus comes", false, 0, false, Pid::Own, true, Focus::Gained},
      {"another host: another process, the focus goes", false, 0, false, Pid::Other, true, Focus::Lost},
  };
  int64_t id = 100;
  uint32_t policy = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Vorn::ControllerInternal& target = row.defaultHost ? controller : otherHost;
    RecordingListener& heard = row.defaultHost ? listener : otherListener;
    if (row.defaultHost && row.policy != policy) {
      policy = row.policy;
      SetPolicyFlagsAndWait(service, controller, policy);
    }
    target.SetNoFocusNeeded(row.noFocusNeeded);
    const Outcome outcome = DeliverAndObserve(row.defaultHost ? Local() : other, heard, id, row.pid);
    EXPECT_EQ(outcome.accepted, row.accepted);
    EXPECT_EQ(FocusName(outcome.focus), FocusName(row.focus));
    if (row.pid != Pid::None) {
      EXPECT_EQ(target.HasFocus(), row.pid == Pid::Own);
    }
    id += 10;
  }
}

// --- keep-alive and reconnection ---------------------------------------------------

TEST(ReceiverKeepAlive, EverySixHundredthFrameAndARefusedOneReconnects) {
  Service service;
  ASSERT_TRUE(service.Started());
  const std::thread::id self = std::this_thread::get_id();
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);

  // Frames through the service and the receiver thread.
  int64_t id = 0;
  const auto publish = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(service->Publish(FrameEventOf(++id, OwnProcessId())));
    ASSERT_TRUE(listener.WaitForFrame(id)) << "frame " << id << " did not arrive";
  };
  publish(599);
  EXPECT_EQ(service.Requests(201).size(), 0u);
  publish(1);
  ASSERT_TRUE(service->WaitForRequest(201, kDeadline, 1));
  publish(599);
  EXPECT_EQ(service.Requests(201).size(), 1u);
  EXPECT_FALSE(service.Requests(201)[0].request.has_ping());

  // The session becomes invalid: the next keep-alive is refused.
  const std::size_t requestsBefore = service.Requests().size();
  service->InvalidateSessions();
  publish(1);
  ASSERT_TRUE(listener.WaitForCount("OnConnected", 2)) << "no reconnection";
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, 3));
  const auto requests = service.Requests();
  std::vector<int32_t> types;
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) types.push_back(requests[i].type);
  // The refused keep-alive, the new authentication, then the connect
  // callback's loads on the receiver thread and its repeated subscription on
  // the task thread, in either order.
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types[0], 201);
  EXPECT_EQ(types[1], 200);
  std::multiset<int32_t> rest(types.begin() + 2, types.end());
  EXPECT_EQ(rest, (std::multiset<int32_t>{203, 204, 209}));

  // The disconnect and the new session's notices on the receiver thread, the
  // device notice on the dispatcher's.
  const std::thread::id dispatcher = listener.CallsNamed("OnFrame").front().thread;
  const auto lost = listener.CallsNamed("OnDisconnected");
  ASSERT_EQ(lost.size(), 1u);
  const std::thread::id receiver = lost[0].thread;
  EXPECT_NE(receiver, dispatcher);
  EXPECT_NE(receiver, self);
  EXPECT_EQ(listener.CallsNamed("OnServiceDisconnected").at(0).thread, receiver);
  EXPECT_EQ(listener.CallsNamed("OnServiceConnected").at(1).thread, receiver);
  EXPECT_EQ(listener.CallsNamed("OnConnected").at(1).thread, dispatcher);
  EXPECT_TRUE(controller.IsConnected());
}

TEST(ReceiverHeartbeat, ASilentServiceIsLostAndComesBackWithItsFrames) {
  struct Row {
    const char* what;
    bool device;
  };
  for (const Row row : {Row{"a device listed", true}, Row{"no device", false}}) {
    SCOPED_TRACE(row.what);
    Service service(100.0);
    ASSERT_TRUE(service.Started());
    if (!row.device) service->SetDevices(wire::DeviceList());
    const std::thread::id self = std::this_thread::get_id();
    RecordingListener listener;
    Vorn::ControllerInternal controller(listener, "localhost");
    ASSERT_TRUE(listener.WaitForCount("OnServiceConnected", 1));
    ASSERT_TRUE(listener.WaitForCount("OnFrame", 3));
    EXPECT_EQ(controller.IsConnected(), row.device);

    service->PauseAll(true);
    ASSERT_TRUE(listener.WaitForCount("OnServiceDisconnected", 1)) << "the heartbeat did not expire";
    EXPECT_FALSE(controller.IsConnected());
    EXPECT_FALSE(controller.IsServiceConnected());
    const std::thread::id heartbeat = listener.CallsNamed("OnServiceDisconnected")[0].thread;
    EXPECT_NE(heartbeat, self);
    EXPECT_NE(heartbeat, listener.CallsNamed("OnFrame").front().thread);
    const auto lost = listener.CallsNamed("OnDisconnected");
    ASSERT_EQ(lost.size(), row.device ? 1u : 0u);
    if (row.device) {
      EXPECT_EQ(lost[0].thread, heartbeat);
    }

    // The first frame after the loss sends a keep-alive, which reconnects.
    service->PauseAll(false);
    ASSERT_TRUE(listener.WaitForCount("OnServiceConnected", 2)) << "no reconnection";
    if (row.device) {
      ASSERT_TRUE(listener.WaitForCount("OnConnected", 2));
      EXPECT_TRUE(controller.IsConnected());
    }
    EXPECT_TRUE(controller.IsServiceConnected());
  }
}

// --- what the wire may carry ------------------------------------------------------------

TEST(ReceiverEvents, MissingOrOversizedContentIsDroppedOrBounded) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);
  Vorn::LinkController& link = Local();

  // Dropped, or nothing to do: not an event; events without their content;
  // the event that carries nothing the client reads.
  wire::Message notAnEvent = FrameEventOf(7, 0);
  notAnEvent.set_type(wire::Message::Response);
  Deliver(link, notAnEvent);
  Deliver(link, EventOf(wire::Event::Config));
  Deliver(link, EventOf(wire::Event::Devices));
  Deliver(link, EventOf(wire::Event::Unhandled));
  // A frame event without its frame makes an empty frame (id 0).
  Deliver(link, EventOf(wire::Event::Frame));
  ASSERT_TRUE(listener.WaitForFrame(0));
  EXPECT_EQ(controller.GetFrame(0).GetHands().GetCount(), 0);
  EXPECT_NE(controller.GetFrame(1).GetId(), 7);
  EXPECT_EQ(controller.GetDevices().GetCount(), 1);

  // A log event without its message gives an empty record; a huge text is
  // cut to the bound.
  const int logs = listener.Count("OnLogRecord");
  Deliver(link, EventOf(wire::Event::Log));
  wire::Message longLog = EventOf(wire::Event::Log);
  longLog.mutable_event()->mutable_logmessage()->set_text(std::string(1 << 20, 'x'));
  Deliver(link, longLog);
  ASSERT_TRUE(listener.WaitForCount("OnLogRecord", logs + 2));
  const auto records = listener.CallsNamed("OnLogRecord");
  EXPECT_EQ(records[static_cast<std::size_t>(logs)].frameId, 0);
  EXPECT_EQ(records[static_cast<std::size_t>(logs) + 1].frameId,
            static_cast<int64_t>(Vorn::LinkController::kMaxLogTextBytes));

  // A device event listing far more devices than any service has: the
  // records stop at the bound.
  wire::Message many = EventOf(wire::Event::Devices);
  for (int i = 0; i < 20000; ++i) {
    wire::Device* device = many.mutable_event()->mutable_devicelist()->add_devices();
    device->set_text("D" + std::to_string(i));
    device->set_kind(wire::Device::KindA);
  }
  Deliver(link, many);
  EXPECT_EQ(static_cast<std::size_t>(controller.GetDevices().GetCount()), Vorn::LinkController::kMaxDeviceRecords);
  EXPECT_TRUE(controller.IsConnected());
}

// --- listeners that throw, listeners that go -------------------------------------------

TEST(DispatcherIsolation, AThrowingCallbackCostsOnlyItsOwnListenersRestOfThePass) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener thrower;
  RecordingListener steady;
  thrower.SetHook("OnConnected", [](const Vorn::Controller&) { throw std::runtime_error("connected"); });
  thrower.SetHook("OnFocusLost", [](const Vorn::Controller&) { throw std::runtime_error("lost"); });
  Vorn::ControllerInternal controller("localhost");
  controller.AddListener(thrower);
  controller.AddListener(steady);
  Settle(service, steady);

  // A pass carrying a connect notice and a frame: blocked in the steady
  // listener's OnFrame while both are queued.
  Latch latch;
  steady.SetHook("OnFrame", [&](const Vorn::Controller& c) {
    if (c.GetFrame(0).GetId() == 10) latch.Arrive();
  });
  Deliver(Local(), FrameEventOf(10, 0));
  ASSERT_TRUE(latch.WaitArrived());
  wire::Message devices = EventOf(wire::Event::Devices);
  wire::Device* device = devices.mutable_event()->mutable_devicelist()->add_devices();
  device->set_text("SECOND");
  device->set_kind(wire::Device::KindB);
  Deliver(Local(), devices);
  Deliver(Local(), FrameEventOf(11, 0));
  latch.Open();
  ASSERT_TRUE(steady.WaitForFrame(11));
  Deliver(Local(), FrameEventOf(12, 0));
  ASSERT_TRUE(steady.WaitForFrame(12));
  ASSERT_TRUE(thrower.WaitForFrame(12));
  EXPECT_EQ(FrameIds(steady.Calls()), (std::vector<int64_t>{10, 11, 12}));
  EXPECT_EQ(FrameIds(thrower.Calls()), (std::vector<int64_t>{10, 12}));
  EXPECT_EQ(thrower.Count("OnConnected"), 2);

  // The focus goes with a frame that passes anyway: the throwing OnFocusLost
  // does not cost the OnFrame of its pass.
  controller.SetNoFocusNeeded(true);
  Deliver(Local(), FrameEventOf(20, OwnProcessId()));
  ASSERT_TRUE(thrower.WaitForFrame(20));
  Deliver(Local(), FrameEventOf(21, OwnProcessId() + 1));
  ASSERT_TRUE(thrower.WaitForFrame(21));
  const std::vector<std::string> names = thrower.Names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "OnFocusLost");
  EXPECT_EQ(names.back(), "OnFrame");
}

// Touches its own memory in every callback, so a call after its destruction
// is seen by the address sanitizer.
class CountingListener : public Vorn::Listener {
 public:
  void OnFrame(const Vorn::Controller&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    changed_.notify_all();
  }
  bool WaitForFrame() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [this] { return frames_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> padding_ = std::vector<int>(64);
  int frames_ = 0;
};

TEST(DispatcherIsolation, AListenerMayBeDestroyedAsSoonAsItIsRemoved) {
  Service service(1000.0);
  ASSERT_TRUE(service.Started());
  RecordingListener steady;
  Vorn::ControllerInternal controller(steady, "localhost");
  ASSERT_TRUE(steady.WaitForCount("OnFrame", 1));
  for (int i = 0; i < 1000; ++i) {
    auto listener = std::make_unique<CountingListener>();
    ASSERT_TRUE(controller.AddListener(*listener));
    // Inside the passes: removed right after a call.
    ASSERT_TRUE(listener->WaitForFrame()) << "iteration " << i;
    ASSERT_TRUE(controller.RemoveListener(*listener));
    listener.reset();
  }
}

}  // namespace
