// Controllers and their listeners over the host's link controller, against an
// in-process stand-in service: what the first attach sends, stopping and
// starting again, listener notices and their threads, subscriptions of two
// controllers, the device records, the configuration through a controller,
// and a worker that cannot be started.
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/Controller.h"
#include "client/ControllerInternal.h"
#include "client/DeviceInternal.h"
#include "client/internal/ConfigImplementation.h"
#include "client/internal/LinkController.h"
#include "client/internal/StartBarrier.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "tests/client/support/ServiceFixture.h"

namespace {

using namespace VornTest;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

Vorn::LinkController& Local() { return Vorn::LinkController::Local(); }
Vorn::LinkControllerTestPeer LocalPeer() { return Vorn::LinkControllerTestPeer(Local()); }

std::vector<std::string> Names(const wire::EventRequest& request) {
  return std::vector<std::string>(request.names().begin(), request.names().end());
}

const std::vector<std::string> kDefaultFeatures = {"FingerPoints", "InteractionBox", "Motions", "PalmPoints"};

// --- the first attach ------------------------------------------------------

TEST(ControllerSession, FirstAttachAuthenticatesSubscribesTwiceThenLoadsTheConfigurationAndDevices) {
  Service service;
  ASSERT_TRUE(service.Started());
  const std::thread::id self = std::this_thread::get_id();
  RecordingListener listener;
  {
    Vorn::ControllerInternal controller(listener, "localhost");
    ASSERT_TRUE(listener.WaitForCount("OnConnected", 1)) << "no connection to the stand-in service";
    EXPECT_TRUE(controller.IsConnected());
    EXPECT_TRUE(controller.IsServiceConnected());
    EXPECT_EQ(controller.GetDevices().GetCount(), 1);

    // The connect callback runs on the task thread inside the first
    // subscription's request: it posts the subscription again, which runs
    // once the callback has loaded the configuration and the device list.
    ASSERT_TRUE(service->WaitForRequest(204, kDeadline, 2));
    const auto requests = service.Requests();
    ASSERT_GE(requests.size(), 5u);
    std::vector<int32_t> types;
    for (std::size_t i = 0; i < 5; ++i) types.push_back(requests[i].type);
    EXPECT_EQ(types, (std::vector<int32_t>{200, 204, 203, 209, 204}));

    const wire::Request& auth = requests[0].request;
    ASSERT_TRUE(auth.has_authenticate());
    EXPECT_EQ(auth.authenticate().version(), 5300u);
    EXPECT_EQ(auth.authenticate().pid(), OwnProcessId());
    EXPECT_FALSE(auth.authenticate().has_title());
    EXPECT_FALSE(auth.authenticate().has_app());
    EXPECT_FALSE(auth.authenticate().has_appkey());
    EXPECT_FALSE(auth.has_sessionid());
    for (std::size_t i : {1u, 4u}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Names(requests[i].request.eventrequest()), kDefaultFeatures);
      EXPECT_TRUE(requests[i].request.eventrequest().subscribe());
      EXPECT_TRUE(requests[i].hasSessionId);
    }
    EXPECT_TRUE(requests[2].request.has_configkeys());
    EXPECT_EQ(requests[2].request.configkeys().keys_size(), 0);
  }
  // Once each, OnAttached and OnDetached on this thread, OnConnected on a
  // worker.
  const auto calls = listener.Calls();
  for (const char* name : {"OnAttached", "OnDetached", "OnConnected", "OnServiceConnected"}) {
    SCOPED_TRACE(name);
    const auto some = listener.CallsNamed(name);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].thread == self, std::string(name) == "OnAttached" || std::string(name) == "OnDetached");
  }
  EXPECT_EQ(calls.front().name, "OnAttached");
  EXPECT_EQ(calls.back().name, "OnDetached");
}

// --- stop and start again ----------------------------------------------------

TEST(ControllerLifecycle, TheLastDetachStopsPromptlyLeavesNoThreadAndAllowsANewStart) {
  enum class Case { Connected, ConfigurationReplyStalled, NoService };
  struct Row {
    const char* name;
    Case what;
  };
  for (const Row row : {Row{"connected, frames flowing", Case::Connected},
                        Row{"configuration reply stalled", Case::ConfigurationReplyStalled},
                        Row{"no service", Case::NoService}}) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<Service> service;
    std::unique_ptr<DeadPort> dead;
    std::unique_ptr<CommandPortOverride> deadOverride;
    if (row.what == Case::NoService) {
      dead = std::make_unique<DeadPort>();
      deadOverride = std::make_unique<CommandPortOverride>(dead->Port());
    } else {
      service = std::make_unique<Service>(200.0);
      ASSERT_TRUE(service->Started());
      if (row.what == Case::ConfigurationReplyStalled) (*service)->StallNextRequest(203);
    }
    const int threadsBefore = ThreadCount();

    RecordingListener listener;
    auto controller = std::make_unique<Vorn::ControllerInternal>(listener, "localhost");
    switch (row.what) {
      case Case::Connected:
        ASSERT_TRUE(listener.WaitForCount("OnFrame", 3)) << "no frames";
        break;
      case Case::ConfigurationReplyStalled:
        ASSERT_TRUE((*service)->WaitForRequest(203, kDeadline)) << "no configuration request";
        break;
      case Case::NoService:
        break;
    }
    const Clock::time_point start = Clock::now();
    controller.reset();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    std::cout << row.name << ": the last detach took " << took.count() << " ms\n";
    // The bound catches a detach that waits for the stalled reply or the
    // heartbeat (2 s); the figure itself is printed above.
    EXPECT_LT(took, milliseconds(1500));
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_FALSE(Local().IsServiceConnected());
    EXPECT_FALSE(Local().IsConnected());
    EXPECT_EQ(LocalPeer().AttachedCount(), 0u);
    EXPECT_EQ(listener.Count("OnDetached"), 1);

    if (service) {
      RecordingListener again;
      Vorn::ControllerInternal second(again, "localhost");
      EXPECT_TRUE(again.WaitForCount("OnConnected", 1)) << "no connection after the restart";
      EXPECT_TRUE(second.IsConnected());
    }
  }
}

TEST(ControllerLifecycle, AConstructorWhoseOnAttachedThrowsLeavesNothingAttached) {
  Service service(500.0);
  ASSERT_TRUE(service.Started());
  // Attached first, so that the throwing constructors are not the last ones
  // and a dangling registration would meet the dispatcher.
  RecordingListener watcher;
  Vorn::ControllerInternal steady(watcher, "localhost");
  ASSERT_TRUE(watcher.WaitForCount("OnFrame", 1));

  RecordingListener thrower;
  thrower.SetHook("OnAttached", [](const Vorn::Controller&) { throw std::runtime_error("refused"); });
  EXPECT_THROW(Vorn::ControllerInternal(thrower, "localhost"), std::runtime_error);
  EXPECT_THROW(Vorn::Controller{thrower}, std::runtime_error);
  EXPECT_EQ(LocalPeer().AttachedCount(), 1u);
  // More passes over the attached set (the address sanitizer would see a
  // destroyed controller called).
  const int frames = watcher.Count("OnFrame");
  EXPECT_TRUE(watcher.WaitForCount("OnFrame", frames + 5));
  EXPECT_EQ(thrower.Count("OnDetached"), 0);
  EXPECT_EQ(thrower.Count("OnFrame"), 0);
}

TEST(ControllerLifecycle, OnlyTheAttachedHandleDetachesWhenDestroyedOrReassigned) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  auto attached = std::make_unique<Vorn::ControllerInternal>(listener, "localhost");
  {
    Vorn::ControllerInternal copy(*attached);
    Vorn::Controller another(copy);
  }
  EXPECT_EQ(LocalPeer().AttachedCount(), 1u);
  EXPECT_EQ(listener.Count("OnDetached"), 0);

  // A copy outlives the attached handle, unattached.
  Vorn::ControllerInternal copy(*attached);
  attached.reset();
  EXPECT_EQ(LocalPeer().AttachedCount(), 0u);
  EXPECT_EQ(listener.Count("OnDetached"), 1);
  EXPECT_EQ(copy.GetHost(), "localhost");

  // Assigning another controller to an attached handle detaches it first.
  Vorn::ControllerInternal first("localhost");
  Vorn::ControllerInternal second("localhost");
  RecordingListener firstListener;
  first.AddListener(firstListener);
  EXPECT_EQ(LocalPeer().AttachedCount(), 2u);
  first = second;
  EXPECT_EQ(LocalPeer().AttachedCount(), 1u);
  EXPECT_EQ(firstListener.Count("OnDetached"), 1);
  first = second;  // the same implementation: nothing changes
  EXPECT_EQ(LocalPeer().AttachedCount(), 1u);
}

TEST(ControllerLifecycle, AWorkerThatCannotStartFailsTheAttachAndLeavesNothingRunning) {
  Service service;
  ASSERT_TRUE(service.Started());
  for (int worker = 1; worker <= 3; ++worker) {
    SCOPED_TRACE(worker);
    const int threadsBefore = ThreadCount();
    LocalPeer().FailWorkerStart(worker);
    RecordingListener listener;
    {
      Vorn::ControllerInternal controller(listener, "localhost");
      LocalPeer().FailWorkerStart(0);
      EXPECT_EQ(LocalPeer().AttachedCount(), 0u);
      EXPECT_EQ(ThreadCount(), threadsBefore);
      EXPECT_FALSE(controller.IsServiceConnected());
    }
    EXPECT_EQ(listener.Count("OnAttached"), 0);
    EXPECT_EQ(listener.Count("OnDetached"), 0);
  }
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  EXPECT_TRUE(listener.WaitForCount("OnConnected", 1)) << "no connection after the failed starts";
}

TEST(StartBarrier, ReleasesEveryPartyOnceAllArriveOrWhenCancelled) {
  Vorn::StartBarrier barrier(3);
  for (bool cancel : {false, true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "complete");
    barrier.Reset();
    std::vector<std::thread> parties;
    std::atomic<int> released{0};
    std::atomic<int> passed{0};
    for (int i = 0; i < 2; ++i) {
      parties.emplace_back([&] {
        if (barrier.Wait()) ++passed;
        ++released;
      });
    }
    if (cancel) {
      barrier.Cancel();
      // A party arriving after the cancel does not wait either.
      EXPECT_FALSE(barrier.Wait());
    } else {
      EXPECT_TRUE(barrier.Wait());
    }
    for (std::thread& party : parties) party.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(passed.load(), cancel ? 0 : 2);
  }
}

// --- listeners --------------------------------------------------------------

TEST(ControllerListeners, AddingAndRemovingNotifiesOnTheCallingThreadOnceEach) {
  Service service;
  ASSERT_TRUE(service.Started());
  const std::thread::id self = std::this_thread::get_id();
  RecordingListener probe;
  Vorn::ControllerInternal controller(probe, "localhost");
  ASSERT_TRUE(probe.WaitForCount("OnConnected", 1));

  RecordingListener listener;
  EXPECT_TRUE(controller.AddListener(listener));
  EXPECT_FALSE(controller.AddListener(listener));
  EXPECT_EQ(listener.Names(), (std::vector<std::string>{"OnAttached", "OnServiceConnected", "OnConnected"}));
  for (const Call& call : listener.Calls()) EXPECT_EQ(call.thread, self) << call.name;

  // Already held by another controller of the host: OnAttached only.
  Vorn::ControllerInternal other("localhost");
  EXPECT_TRUE(other.AddListener(listener));
  EXPECT_EQ(listener.Count("OnAttached"), 2);
  EXPECT_EQ(listener.Count("OnConnected"), 1);
  EXPECT_EQ(listener.Count("OnServiceConnected"), 1);
  EXPECT_TRUE(other.RemoveListener(listener));

  EXPECT_TRUE(controller.RemoveListener(listener));
  EXPECT_FALSE(controller.RemoveListener(listener));
  EXPECT_EQ(listener.Count("OnDetached"), 2);
  EXPECT_EQ(listener.Calls().back().thread, self);
}

TEST(ControllerListeners, WithoutAServiceAddingBringsOnlyOnAttached) {
  DeadPort dead;
  CommandPortOverride port(dead.Port());
  RecordingListener listener;  // outlives the controller, which it stays in
  Vorn::ControllerInternal controller("localhost");
  EXPECT_TRUE(controller.AddListener(listener));
  EXPECT_EQ(listener.Names(), std::vector<std::string>{"OnAttached"});
  EXPECT_FALSE(controller.IsConnected());
  EXPECT_FALSE(controller.GetFrame(0).IsValid());
  EXPECT_FALSE(controller.GetFrame(-1).IsValid());
  EXPECT_FALSE(controller.GetFrame(60).IsValid());
  EXPECT_EQ(controller.GetPolicyFlags(), 0u);
}

// --- subscriptions ------------------------------------------------------------

TEST(ControllerSubscriptions, AGestureOfOneOfTwoControllersIsSubscribedAloneAndFramesCarryIt) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal first(listener, "localhost");
  // The first subscription and its repetition by the connect callback.
  Settle(service, listener);
  const std::size_t subscriptions = 2;

  // The second controller's names add nothing; a code without a name only
  // changes its own mask.
  Vorn::ControllerInternal second("localhost");
  first.EnableGesture(2, true);
  EXPECT_TRUE(first.IsGestureEnabled(2));
  EXPECT_EQ(Local().GetGestureMask(), 0u);

  first.EnableGesture(4, true);
  first.EnableGesture(4, true);
  EXPECT_TRUE(first.IsGestureEnabled(4));
  EXPECT_FALSE(second.IsGestureEnabled(4));
  EXPECT_EQ(Local().GetGestureMask(), 1u << 4);
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, subscriptions + 1));
  auto requests = service.Requests(204);
  EXPECT_EQ(Names(requests[subscriptions].request.eventrequest()), std::vector<std::string>{"Gestures:Circle"});
  EXPECT_TRUE(requests[subscriptions].request.eventrequest().subscribe());

  // Frames carry circles, not swipes, while the mask holds the circle.
  const auto withGestures = [](int64_t id) {
    wire::Message message = FrameEventOf(id, OwnProcessId());
    Vorn::Tools::FrameMessageBuilder builder(id);
    builder.Gesture(1, 4, 1, 1000, {}, {}).Gesture(2, 1, 1, 1000, {}, {});
    *message.mutable_event()->mutable_frame() = builder.Build();
    return message;
  };
  ASSERT_TRUE(service->Publish(withGestures(501)));
  ASSERT_TRUE(listener.WaitForFrame(501));
  Vorn::GestureList gestures = first.GetFrame(0).GetGestures();
  ASSERT_EQ(gestures.GetCount(), 1);
  EXPECT_EQ(gestures.GetAt(0).GetType(), 4);

  first.EnableGesture(4, false);
  EXPECT_EQ(Local().GetGestureMask(), 0u);
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, subscriptions + 2));
  requests = service.Requests(204);
  EXPECT_EQ(Names(requests[subscriptions + 1].request.eventrequest()), std::vector<std::string>{"Gestures:Circle"});
  EXPECT_FALSE(requests[subscriptions + 1].request.eventrequest().subscribe());
  ASSERT_TRUE(service->Publish(withGestures(502)));
  ASSERT_TRUE(listener.WaitForFrame(502));
  EXPECT_EQ(first.GetFrame(0).GetGestures().GetCount(), 0);

  // Feature names of one controller: added and removed as given.
  EXPECT_TRUE(second.AddFeatureNames({"Extra"}));
  EXPECT_FALSE(first.AddFeatureNames({"Extra"}));
  EXPECT_FALSE(second.RemoveFeatureNames({"Extra"}));
  EXPECT_TRUE(first.RemoveFeatureNames({"Extra"}));
  ASSERT_TRUE(service->WaitForRequest(204, kDeadline, subscriptions + 4));
  requests = service.Requests(204);
  EXPECT_EQ(Names(requests[subscriptions + 2].request.eventrequest()), std::vector<std::string>{"Extra"});
  EXPECT_TRUE(requests[subscriptions + 2].request.eventrequest().subscribe());
  EXPECT_FALSE(requests[subscriptions + 3].request.eventrequest().subscribe());
}

// --- devices -----------------------------------------------------------------

struct DeviceSpec {
  std::string text;
  int kind;
  float range = 500.0f;
};

wire::DeviceList DevicesOf(const std::vector<DeviceSpec>& specs) {
  wire::DeviceList list;
  for (const DeviceSpec& spec : specs) {
    wire::Device* device = list.add_devices();
    device->set_text(spec.text);
    device->set_kind(static_cast<wire::Device::DeviceKind>(spec.kind));
    device->set_range(spec.range);
  }
  return list;
}

std::vector<std::string> DeviceTexts(Vorn::LinkController& link) {
  std::vector<std::string> texts;
  for (const Vorn::Device& device : link.GetDevices()) texts.push_back(Vorn::DeviceInternal(device).GetRecord().text);
  return texts;
}

TEST(LinkControllerDevices, DeviceEventsMergeByText) {
  struct Row {
    const char* what;
    std::vector<DeviceSpec> event;
    std::vector<std::string> after;
    bool result;
    bool connect, disconnect, changed;
  };
  // One sequence on an idle link controller; the notices are taken after each
  // row, as the dispatcher would.
  const Row rows[] = {
      {"a new text is added", {{"A", 0}}, {"A"}, false, true, false, false},
      {"a known device unchanged, another added", {{"A", 0}, {"B", 1}}, {"A", "B"}, false, true, false, false},
      {"a field changed", {{"A", 0, 250.0f}}, {"A", "B"}, false, false, false, true},
      {"kind -1 removes; the last record moves into its place", {{"A", -1}}, {"B"}, true, false, true, false},
      {"kind -1 of an unknown text changes nothing", {{"C", -1}}, {"B"}, false, false, false, false},
      {"removed and added at once: no lone disconnect", {{"B", -1}, {"D", 2}}, {"D"}, false, true, true, false},
      {"an unknown text of kind -1 is not added", {{"E", -1}, {"D", 2}}, {"D"}, false, false, false, false},
  };
  auto link = Vorn::LinkController::GetForHost("devices.test");
  Vorn::LinkControllerTestPeer peer(*link);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(peer.UpdateDevices(DevicesOf(row.event)), row.result);
    EXPECT_EQ(DeviceTexts(*link), row.after);
    const auto notices = peer.TakeDeviceNotices();
    EXPECT_EQ(notices.connect, row.connect);
    EXPECT_EQ(notices.disconnect, row.disconnect);
    EXPECT_EQ(notices.changed, row.changed);
  }
  // Never connected: devices listed, yet not connected.
  EXPECT_FALSE(link->IsConnected());
}

TEST(LinkControllerDevices, ChangesReachInternalListenersAndTheConnectionFollowsTheList) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);
  ASSERT_EQ(DeviceTexts(Local()), std::vector<std::string>{"STANDIN-0001"});

  // A changed field: OnDevicesChanged at the next pass (a log event wakes
  // the dispatcher here; frames would).
  service->SetDevices(DevicesOf({{"STANDIN-0001", 0, 123.0f}}));
  ASSERT_TRUE(service->PublishDevicesEvent());
  ASSERT_TRUE(service->PublishLog("wake"));
  ASSERT_TRUE(listener.WaitForCount("OnDevicesChanged", 1));
  EXPECT_FLOAT_EQ(controller.GetDevices().GetAt(0).GetRange(), 123.0f);

  // The last device goes: the dispatcher is woken at once.
  service->SetDevices(DevicesOf({{"STANDIN-0001", -1}}));
  ASSERT_TRUE(service->PublishDevicesEvent());
  ASSERT_TRUE(listener.WaitForCount("OnDisconnected", 1));
  EXPECT_FALSE(controller.IsConnected());
  EXPECT_TRUE(controller.IsServiceConnected());
  EXPECT_EQ(controller.GetDevices().GetCount(), 0);

  service->SetDevices(DevicesOf({{"STANDIN-0002", 1}}));
  ASSERT_TRUE(service->PublishDevicesEvent());
  ASSERT_TRUE(service->PublishLog("wake"));
  ASSERT_TRUE(listener.WaitForCount("OnConnected", 2));
  EXPECT_TRUE(controller.IsConnected());
  EXPECT_EQ(listener.Count("OnDevicesChanged"), 1);
}

// --- configuration -------------------------------------------------------------

wire::Value Number(double value) {
  wire::Value message;
  message.set_doublevalue(value);
  return message;
}

double StoredNumber(const wire::ConfigSettings& settings, const std::string& key) {
  for (const wire::KeyValue& entry : settings.settings()) {
    if (entry.key() == key) return entry.value().doublevalue();
  }
  return -1.0;
}

TEST(ControllerConfiguration, SavesReachTheServiceEventsApplyAndTheFocusPushesTheGestureSettings) {
  Service service;
  ASSERT_TRUE(service.Started());
  service->SetConfigValue("service.key", Number(7.0));
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);

  Vorn::Config config = controller.GetConfig();
  EXPECT_DOUBLE_EQ(config.GetDouble("service.key"), 7.0);
  EXPECT_TRUE(config.SetDouble("client.key", 2.5));
  EXPECT_TRUE(config.Save());
  EXPECT_DOUBLE_EQ(StoredNumber(service->Config(), "client.key"), 2.5);
  EXPECT_DOUBLE_EQ(StoredNumber(service->Config(), "service.key"), 7.0);

  // A configuration event applies while loaded; the log event after it marks
  // that the receiver is past it.
  service->SetConfigValue("service.key", Number(9.0));
  const int logs = listener.Count("OnLogRecord");
  ASSERT_TRUE(service->PublishConfigEvent());
  ASSERT_TRUE(service->PublishLog("after the settings"));
  ASSERT_TRUE(listener.WaitForCount("OnLogRecord", logs + 1));
  EXPECT_DOUBLE_EQ(config.GetDouble("service.key"), 9.0);

  // The focus comes with a frame naming this process: the gesture settings
  // that differ from the service's go to it in a request of their own. (The
  // focus and the configuration outlive a stop: when an earlier test in this
  // process left the focus gained or pushed the settings, a frame naming
  // another process takes the focus away first, and the settings are
  // forgotten.)
  static_cast<Vorn::ConfigImplementation*>(config.GetImplementation())->GetActiveHandler()->Clear();
  const std::size_t saves = service.Requests(202).size();
  ASSERT_TRUE(service->Publish(FrameEventOf(1, OwnProcessId() + 1)));
  ASSERT_TRUE(service->Publish(FrameEventOf(2, OwnProcessId())));
  ASSERT_TRUE(listener.WaitForFrame(2));
  EXPECT_TRUE(controller.HasFocus());
  EXPECT_GE(listener.Count("OnFocusGained"), 1);
  ASSERT_TRUE(service->WaitForRequest(202, kDeadline, saves + 1));
  const wire::Request pushed = service.Requests(202)[saves].request;
  std::vector<std::string> keys;
  for (const wire::KeyValue& entry : pushed.configsettings().settings()) keys.push_back(entry.key());
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_DOUBLE_EQ(StoredNumber(pushed.configsettings(), "Gesture.Swipe.MinLength"), 150.0);
  EXPECT_DOUBLE_EQ(StoredNumber(pushed.configsettings(), "Gesture.Circle.MinArc"), 4.7123889803847);
}

TEST(ControllerConfiguration, ASaveThatMakesANewSessionAnnouncesItFromTheTaskThread) {
  Service service(100.0);
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  ASSERT_TRUE(listener.WaitForCount("OnServiceConnected", 1));
  // The first session was made by the first subscription, on the task
  // thread.
  const std::thread::id taskThread = listener.CallsNamed("OnServiceConnected")[0].thread;

  // The service falls silent: the heartbeat drops the session.
  service->PauseAll(true);
  ASSERT_TRUE(listener.WaitForCount("OnServiceDisconnected", 1)) << "the heartbeat did not expire";
  // A save made while the configuration still counts as loaded
  // authenticates anew from this thread, under the configuration's lock.
  Vorn::LinkControllerTestPeer(Local()).ForceConfigLoaded(true);
  Vorn::Config config = controller.GetConfig();
  config.SetInt32("saved.while.lost", 1);
  EXPECT_TRUE(config.Save());
  ASSERT_TRUE(listener.WaitForCount("OnServiceConnected", 2));
  EXPECT_EQ(listener.CallsNamed("OnServiceConnected")[1].thread, taskThread);
  service->PauseAll(false);
}

}  // namespace
