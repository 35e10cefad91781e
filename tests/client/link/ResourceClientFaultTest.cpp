// The service session when things go wrong: a service that goes silent,
// dies, restarts or never answers; malformed replies; a wrong key; links
// closed under a request; no free socket slot; a session destroyed without
// Stop. Each ends as a sound client must: the loss reported once, blocked
// calls released, no spin, every thread joined.
#include <dirent.h>

#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/link/support/SessionHarness.h"

namespace {

using namespace sessiontest;
using Vorn::Tools::MalformedKind;

// Threads of this process now.
size_t ThreadCount() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

// Threads exit a moment after they were joined by a library that does not
// wait for the kernel (the messaging library's): wait for the count to drop.
bool WaitForThreadCount(size_t count) {
  auto end = Clock::now() + kDeadline;
  while (ThreadCount() > count) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// A spinning caller makes thousands of passes in a window where a paced one
// makes a few dozen at most.
constexpr uint64_t kPacedPasses = 100;

class ResourceClientFaultTest : public SessionFixture {
 protected:
  // Authenticates, starts the receiver, and waits for the first event.
  void Connect() {
    StartSession();
    ASSERT_TRUE(session.EnsureSession());
    receiver.reset(new Receiver(session));
    ASSERT_TRUE(receiver->WaitForEvents(1)) << "no event arrived";
  }

  void TearDown() override {
    if (receiver) {
      session.Disconnect();
      receiver->Stop();
    }
    SessionFixture::TearDown();
  }

  // The running service's options with its ports, for a restart on them.
  TrackingStandin::Options SamePorts() const {
    TrackingStandin::Options options = StandinOptions(FramesPerSecond());
    options.commandPort = standin->CommandPort();
    options.eventPort = standin->EventPort();
    return options;
  }

  std::unique_ptr<Receiver> receiver;
};

TEST_F(ResourceClientFaultTest, ASilentServiceIsDeclaredLostOnceOnTheHeartbeatThreadAndTheNextRequestReconnects) {
  Connect();
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point silentFrom = Clock::now();
  const uint64_t passesBefore = receiver->Passes();
  standin->PauseAll(true);

  ASSERT_TRUE(notices.WaitFor(false, 1)) << "the heartbeat never declared the session lost";
  const Clock::time_point fired = notices.LastTime();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = Seconds(Clock::now() - silentFrom);
  std::vector<Notices::Notice> seen = notices.All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].thread, std::this_thread::get_id());
  EXPECT_NE(seen[0].thread, receiver->Id()) << "the heartbeat thread reports an expiry";
  EXPECT_EQ(session.GetSessionId(), 0u);
  EXPECT_FALSE(session.IsHeartbeatArmed());
  EXPECT_GE(Seconds(fired - receiver->LastEvent()), 1.9) << "fired before a whole period without events";
  EXPECT_LT(receiver->Passes() - passesBefore, kPacedPasses) << "the receiver spun while the service was silent";
  EXPECT_LT(cpu, 0.5 * wall) << "CPU busy while waiting on a silent service";
  std::printf("expiry: %.3f s after the last event; CPU %.3f s over %.3f s\n", Seconds(fired - receiver->LastEvent()),
              cpu, wall);

  standin->PauseAll(false);
  const uint64_t events = receiver->Events();
  ASSERT_TRUE(receiver->WaitForEvents(events + 1)) << "events did not resume";
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true)) << "the next request re-authenticates";
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), 2u);
  EXPECT_NE(session.GetSessionId(), 0u);
  EXPECT_TRUE(session.IsHeartbeatArmed());
  EXPECT_EQ(notices.Count(false), 1u) << "one loss, one report";
  EXPECT_EQ(notices.Count(true), 1u) << "the new session is reported; EnsureSession in Connect reported none";
}

TEST_F(ResourceClientFaultTest, AServiceThatDiesIdleIsLostOnceAndARestartOnTheSamePortsReconnects) {
  Connect();
  const uint32_t first = session.GetSessionId();
  const TrackingStandin::Options options = SamePorts();
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point from = Clock::now();
  standin.reset();
  ASSERT_TRUE(notices.WaitFor(false, 1));
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  EXPECT_LT(cpu, 0.5 * Seconds(Clock::now() - from)) << "CPU busy while the service is gone";
  EXPECT_EQ(session.GetSessionId(), 0u);
  EXPECT_EQ(notices.Count(false), 1u);

  StartService(options);
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true));
  EXPECT_NE(session.GetSessionId(), 0u);
  EXPECT_NE(session.GetSessionId(), first);
  EXPECT_EQ(notices.Count(true), 1u);
  const uint64_t events = receiver->Events();
  EXPECT_TRUE(receiver->WaitForEvents(events + 1)) << "the event link did not reconnect";
  EXPECT_EQ(notices.Count(false), 1u);
}

TEST_F(ResourceClientFaultTest, AReauthenticationKeepsTheFirstEventLinkAndItsPort) {
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  const int32_t firstPort = standin->EventPort();
  ASSERT_EQ(RegisteredPort("EventLink"), firstPort);

  // The service comes back on the same command port and a new event port.
  TrackingStandin::Options options = SamePorts();
  options.eventPort = 0;
  standin.reset();
  StartService(options);
  ASSERT_NE(standin->EventPort(), firstPort);
  session.OnHeartbeatTimeout();  // the loss, without waiting for it
  ASSERT_TRUE(session.EnsureSession());
  EXPECT_EQ(RegisteredPort("EventLink"), firstPort) << "a later authentication keeps the open event link";
  EXPECT_TRUE(session.IsEventLinkOpen());
}

// A request waiting for a reply that never comes is released when the
// heartbeat declares the session lost; the command link is made anew.
class BlockedRequestTest : public ResourceClientFaultTest, public testing::WithParamInterface<bool> {};

TEST_P(BlockedRequestTest, IsReleasedAtExpiryAndTheNextRequestWorks) {
  const bool dies = GetParam();
  Connect();
  standin->StallNextRequest(wire::Request::Subscribe);
  std::atomic<Clock::rep> returnedAt{0};
  std::future<bool> request = std::async(std::launch::async, [&]() {
    bool result = session.Subscribe(Names{"Motions"}, true);
    returnedAt.store(Clock::now().time_since_epoch().count());
    return result;
  });
  ASSERT_TRUE(standin->WaitForRequest(wire::Request::Subscribe, kDeadline));
  const TrackingStandin::Options options = SamePorts();
  if (dies) {
    standin.reset();
  } else {
    standin->PauseAll(true);
  }

  ASSERT_TRUE(notices.WaitFor(false, 1)) << "no expiry";
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready) << "the blocked request was not released";
  EXPECT_FALSE(request.get());
  const Clock::time_point released{Clock::duration(returnedAt.load())};
  std::printf("blocked request released %.1f ms after the expiry was reported\n",
              std::chrono::duration<double, std::milli>(released - notices.LastTime()).count());
  EXPECT_EQ(notices.Count(false), 1u);

  if (dies) {
    StartService(options);
  } else {
    standin->PauseAll(false);
  }
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true)) << "the command link was not made anew";
  EXPECT_EQ(notices.Count(true), 1u);
}

INSTANTIATE_TEST_SUITE_P(Service, BlockedRequestTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "DiesMidRequest" : "StopsAnsweringAndGoesSilent");
                         });

// The expiry takes no request lock, so it can drop the session while a
// keep-alive waits for its reply: the expiry reports that loss, and the
// keep-alive, released without a reply, finds the session already gone and
// reports only the new one it makes.
TEST_F(ResourceClientFaultTest, AKeepAliveCutOffByTheExpiryLeavesTheLossReportedOnce) {
  Connect();
  const uint32_t first = session.GetSessionId();
  standin->StallNextRequest(wire::Request::KeepAlive);
  std::future<void> keepAlive = std::async(std::launch::async, [this]() { session.KeepAlive(0, "", ""); });
  const bool waiting = standin->WaitForRequest(wire::Request::KeepAlive, kDeadline);
  // Also when the wait failed: the expiry closes the command link, so the
  // keep-alive cannot be left blocked.
  session.OnHeartbeatTimeout();
  ASSERT_EQ(keepAlive.wait_for(kDeadline), std::future_status::ready) << "the expiry did not release the keep-alive";
  ASSERT_TRUE(waiting) << "the keep-alive never reached the service";

  EXPECT_EQ(notices.Count(false), 1u) << "one lost session, one report";
  EXPECT_EQ(notices.Count(true), 1u) << "the keep-alive's new session";
  EXPECT_NE(session.GetSessionId(), 0u);
  EXPECT_NE(session.GetSessionId(), first);
  EXPECT_TRUE(session.IsHeartbeatArmed());
}

TEST_F(ResourceClientFaultTest, DisconnectReleasesABlockedRequestAndLaterCallsGiveFalse) {
  Connect();
  standin->StallNextRequest(wire::Request::GetConfig);
  std::future<bool> request = std::async(std::launch::async, [&]() {
    wire::ConfigSettings settings;
    return session.GetAllConfig(settings);
  });
  ASSERT_TRUE(standin->WaitForRequest(wire::Request::GetConfig, kDeadline));
  session.Disconnect();
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready) << "Disconnect did not release the request";
  EXPECT_FALSE(request.get());
  wire::Message event;
  EXPECT_FALSE(session.ReceiveEvent(event));
  wire::DeviceList devices;
  EXPECT_FALSE(session.RequestDeviceList(devices));
  EXPECT_EQ(notices.Count(false), 0u) << "a Disconnect is not a loss the session reports";
}

TEST_F(ResourceClientFaultTest, StopWhileARequestIsStalledReturnsPromptlyAndJoinsEveryThread) {
  const size_t threadsBefore = ThreadCount();
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  standin->StallNextRequest(wire::Request::GetDeviceList);
  std::future<bool> request = std::async(std::launch::async, [&]() {
    wire::DeviceList devices;
    return session.RequestDeviceList(devices);
  });
  ASSERT_TRUE(standin->WaitForRequest(wire::Request::GetDeviceList, kDeadline));

  const Clock::time_point start = Clock::now();
  std::future<void> stop = std::async(std::launch::async, [&]() { session.Stop(); });
  ASSERT_EQ(stop.wait_for(kDeadline), std::future_status::ready) << "Stop hung on a stalled request";
  const double took = Seconds(Clock::now() - start);
  stop.get();
  std::printf("Stop with a stalled request: %.1f ms\n", took * 1000.0);
  // A fault would show as whole seconds (a join on a thread that never ends,
  // or waiting out the heartbeat); the figure itself is the benchmark's.
  EXPECT_LT(took, 5.0);
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(request.get());
  EXPECT_TRUE(WaitForThreadCount(threadsBefore)) << "threads left: " << ThreadCount() << ", before " << threadsBefore;
}

// A malformed reply fails its request only; the link stays usable, and the
// session stays (a keep-alive's is the exception: see ResourceClientTest).
TEST_F(ResourceClientFaultTest, AMalformedReplyFailsThatRequestAndTheNextOneSucceeds) {
  const std::pair<const char*, MalformedKind> kinds[] = {
      {"garbage", MalformedKind::Garbage},
      {"first part corrupt", MalformedKind::MalformedFirstOfTwo},
      {"last part corrupt", MalformedKind::MalformedFinal},
      {"truncated", MalformedKind::Truncated},
      {"part of 200 KiB", MalformedKind::OversizedPart},
      {"empty final part", MalformedKind::EmptyFinalPart},
      {"wrong key", MalformedKind::WrongKey},
  };
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  const uint32_t id = session.GetSessionId();
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.first);
    standin->MalformNextReply(kind.second);
    wire::ConfigSettings settings;
    std::future<bool> failed = std::async(std::launch::async, [&]() { return session.GetAllConfig(settings); });
    ASSERT_EQ(failed.wait_for(kDeadline), std::future_status::ready) << "a malformed reply hung the request";
    EXPECT_FALSE(failed.get());
    EXPECT_EQ(session.GetSessionId(), id);
    wire::DeviceList devices;
    EXPECT_TRUE(session.RequestDeviceList(devices)) << "the next request on the link";
    EXPECT_EQ(devices.devices_size(), 1);
  }
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), 1u);
  EXPECT_EQ(notices.All().size(), 0u);
}

TEST_F(ResourceClientFaultTest, AWrongKeyFailsEveryRequestPromptlyWithoutSessionOrSpin) {
  TrackingStandin::Options options = StandinOptions(FramesPerSecond());
  options.keys.seed ^= 0x2468;
  options.keys.iv[5] ^= 0x11;
  standin.reset();
  StartService(options);
  StartSession();
  Receiver idle(session);
  for (int i = 0; i < 3; ++i) {
    std::future<bool> request =
        std::async(std::launch::async, [&]() { return session.Subscribe(Names{"Motions"}, true); });
    ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready) << "a request hung on a wrongly keyed reply";
    EXPECT_FALSE(request.get());
  }
  EXPECT_EQ(session.GetSessionId(), 0u);
  EXPECT_FALSE(session.IsEventLinkOpen());
  EXPECT_EQ(RegisteredPort("EventLink"), 0);
  EXPECT_EQ(notices.All().size(), 0u);
  std::vector<Vorn::Tools::RequestRecord> requests = standin->Requests();
  ASSERT_EQ(requests.size(), 3u) << "one authentication per request, no retries";
  for (const auto& r : requests) EXPECT_FALSE(r.parsed);

  // A window in which the receiver, without an event link, must pace itself.
  const uint64_t passes = idle.Passes();
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point from = Clock::now();
  EXPECT_FALSE(session.WaitForEventLink(milliseconds(500)));
  EXPECT_LT(idle.Passes() - passes, kPacedPasses) << "the receiver spun without an event link";
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5 * Seconds(Clock::now() - from));
  session.Disconnect();
}

TEST_F(ResourceClientFaultTest, WithoutAFreeSocketSlotRequestsFailUntilOneIsFree) {
  ASSERT_TRUE(manager->RegisterEndpoint("Filler", LinkKindPair, LinkTransportInProcess, 0, ""));
  std::vector<std::unique_ptr<LinkEndpoint>> fillers;
  while (std::unique_ptr<LinkEndpoint> e = manager->OpenEndpoint("Filler", LinkSocketPair)) fillers.push_back(std::move(e));
  ASSERT_EQ(fillers.size(), 16u);

  StartSession();
  Receiver idle(session);
  EXPECT_FALSE(session.Subscribe(Names{"Motions"}, true)) << "no command link";
  EXPECT_EQ(standin->Requests().size(), 0u);

  // One slot: the command link, but no event link.
  fillers.pop_back();
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true));
  EXPECT_FALSE(session.IsEventLinkOpen());
  wire::Message event;
  EXPECT_FALSE(session.ReceiveEvent(event));
  const uint64_t passes = idle.Passes();
  EXPECT_FALSE(session.WaitForEventLink(milliseconds(300)));
  EXPECT_LT(idle.Passes() - passes, kPacedPasses) << "the receiver spun without an event link";

  // With a slot free, the next authentication opens the event link.
  fillers.pop_back();
  session.OnHeartbeatTimeout();
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true));
  EXPECT_TRUE(session.IsEventLinkOpen());
  EXPECT_TRUE(idle.WaitForEvents(1)) << "the receiver did not take up the new event link";
  session.Disconnect();
}

// Another host's session, stopping, closes every link socket of the process,
// this session's open event link among them: the endpoint object is left,
// its slot closed. The next authentication opens the link again, most likely
// in that very slot, and freeing the old endpoint must not close it: events
// come in once more.
TEST_F(ResourceClientFaultTest, AnEventLinkClosedByAnotherSessionsStopOpensAgainAtTheNextAuthentication) {
  Connect();
  manager->CloseAll();
  EXPECT_FALSE(session.IsEventLinkOpen());

  session.OnHeartbeatTimeout();
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true)) << "the next request re-authenticates";
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), 2u);
  ASSERT_TRUE(session.IsEventLinkOpen()) << "the closed event link was not opened again";
  const uint64_t events = receiver->Events();
  EXPECT_TRUE(receiver->WaitForEvents(events + 1)) << "no event after the event link was opened again";
}

TEST_F(ResourceClientFaultTest, TheDestructorWithoutStopJoinsTheHeartbeatAndClosesOnlyItsOwnSlots) {
  ASSERT_TRUE(manager->RegisterEndpoint("Other", LinkKindPair, LinkTransportInProcess, 0, ""));
  std::unique_ptr<LinkEndpoint> other = manager->OpenEndpoint("Other", LinkSocketPair);
  ASSERT_TRUE(other);
  const size_t threadsBefore = ThreadCount();
  {
    ResourceClient doomed;
    doomed.Start("localhost", notices.Connect(), notices.Disconnect());
    ASSERT_TRUE(doomed.Subscribe(Names{"Motions"}, true));
    EXPECT_TRUE(doomed.IsHeartbeatArmed());
    EXPECT_TRUE(doomed.IsEventLinkOpen());
  }
  EXPECT_TRUE(WaitForThreadCount(threadsBefore)) << "the heartbeat thread outlived its session";
  LinkSocketType type;
  EXPECT_TRUE(other->GetSocketType(type)) << "a slot the session did not own was closed";
  // Every other slot is free again.
  std::vector<std::unique_ptr<LinkEndpoint>> fillers;
  while (std::unique_ptr<LinkEndpoint> e = manager->OpenEndpoint("Other", LinkSocketPair)) fillers.push_back(std::move(e));
  EXPECT_EQ(fillers.size(), 15u);
}

}  // namespace
