// The heartbeat thread: when it fires and when it does not, disarming,
// stopping, and callbacks that throw or disarm; and the two small identity
// helpers.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/link/FrontmostTracker.h"
#include "client/link/Heartbeat.h"
#include "client/link/ProcessIdentity.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Counts the callback's calls and when they happened.
struct Fires {
  // Guards times, since the callback runs on the heartbeat's thread while the test thread reads
  // the count.
  std::mutex mutex;
  std::vector<Clock::time_point> times;

  // Each call of the returned callback records when it fired. It captures this, so the Fires must
  // outlive any heartbeat armed with it.
  boost::function<void()> Callback() {
    return [this]() {
      std::lock_guard<std::mutex> lock(mutex);
      times.push_back(Clock::now());
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return times.size();
  }
  // Polls every 5 ms until `count` calls have been recorded or the deadline passes, and returns
  // whether the count was reached.
  bool WaitFor(size_t count, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
      if (Count() >= count) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
};

// Runs `stop` and fails when it does not return within a generous deadline.
void ExpectPrompt(std::function<void()> stop, const char* what) {
  // Runs stop on its own thread, so a call still not done after 60 s is reported as a failure
  // naming `what`.
  std::future<void> done = std::async(std::launch::async, std::move(stop));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << what << " did not return";
}

// 50 kicks 20 ms apart span about a second, more than two periods, yet nothing fires. After the
// last kick the callback must come no sooner than 390 ms later (10 ms under the period, since
// lastKick is read just after the kick), and only once in the following 1200 ms.
TEST(Heartbeat, FiresOnceAfterAWholePeriodWithoutKicksAndNeverWhileKicked) {
  Fires fires;
  // The period leaves a wide margin over the kicks' 20 ms, for loaded machines.
  Heartbeat heartbeat(400, {});
  EXPECT_FALSE(heartbeat.IsArmed()) << "created disarmed";
  heartbeat.Arm(fires.Callback());
  EXPECT_TRUE(heartbeat.IsArmed());

  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(heartbeat.Kick());
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(fires.Count(), 0u) << "kicked every 20 ms, a 400 ms period never ran out";
  EXPECT_TRUE(heartbeat.Kick());
  Clock::time_point lastKick = Clock::now();

  ASSERT_TRUE(fires.WaitFor(1)) << "never fired";
  std::this_thread::sleep_for(milliseconds(1200));
  ASSERT_EQ(fires.Count(), 1u) << "fires once, then waits";
  EXPECT_GE(fires.times[0] - lastKick, milliseconds(390));
  EXPECT_TRUE(heartbeat.IsArmed()) << "firing does not disarm";

  // A kick after firing starts a new period.
  EXPECT_TRUE(heartbeat.Kick());
  ASSERT_TRUE(fires.WaitFor(2));
}

// Thirty rounds with a 20 ms period repeat the narrow window between construction and the thread's
// first wait.
TEST(Heartbeat, AKickRightAfterConstructionDoesNotEndTheThread) {
  // The constructor returns once the thread has met it at the start barrier,
  // possibly before the thread has left it; an interruption there must not
  // end the thread.
  for (int i = 0; i < 30; ++i) {
    Fires fires;
    Heartbeat heartbeat(20, {});
    heartbeat.Arm(fires.Callback());
    EXPECT_TRUE(heartbeat.Kick());
    ASSERT_TRUE(fires.WaitFor(1)) << "round " << i << ": the thread ended";
  }
}

// Disarming 100 ms into a 1000 ms period and then waiting 1500 ms outlasts the period, so a sleep
// that kept running would have fired.
TEST(Heartbeat, DisarmingEndsTheSleepWithoutACall) {
  Fires fires;
  Heartbeat heartbeat(1000, fires.Callback());
  heartbeat.Arm(fires.Callback());
  std::this_thread::sleep_for(milliseconds(100));
  heartbeat.Disarm();
  EXPECT_FALSE(heartbeat.IsArmed());
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(fires.Count(), 0u);
  EXPECT_FALSE(heartbeat.Kick()) << "a kick while disarmed does nothing";

  heartbeat.Arm(fires.Callback());
  EXPECT_TRUE(fires.WaitFor(1)) << "arming again starts a new period";
}

// With no callback, neither Kick nor Arm has any effect.
TEST(Heartbeat, KicksAndArmingNeedACallback) {
  Heartbeat heartbeat(100, {});
  EXPECT_FALSE(heartbeat.Kick());
  heartbeat.Arm({});
  EXPECT_FALSE(heartbeat.IsArmed()) << "an empty callback does not arm";
  EXPECT_FALSE(heartbeat.Kick());
}

// Each period is 10 s, so a prompt return must come from Stop or the destructor waking the thread,
// not from a period ending.
TEST(Heartbeat, StopsPromptlyWhetherWaitingOrSleeping) {
  {
    Heartbeat waiting(10000, {});
    ExpectPrompt([&]() { waiting.Stop(); }, "stop while waiting disarmed");
    EXPECT_FALSE(waiting.Kick());
  }
  {
    Fires fires;
    Heartbeat sleeping(10000, {});
    sleeping.Arm(fires.Callback());
    std::this_thread::sleep_for(milliseconds(50));
    ExpectPrompt([&]() { sleeping.Stop(); }, "stop while sleeping armed");
    EXPECT_FALSE(sleeping.IsArmed());
    EXPECT_EQ(fires.Count(), 0u);
  }
  {
    Fires fires;
    // Destroying the heartbeat without calling Stop must also end its thread.
    auto heartbeat = std::make_unique<Heartbeat>(10000, boost::function<void()>());
    heartbeat->Arm(fires.Callback());
    ExpectPrompt([&]() { heartbeat.reset(); }, "destruction without Stop");
  }
}

// One shared 10 s deadline covers both waits. The second call needs a kick, because firing waits
// for a new period.
TEST(Heartbeat, ACallbackThatThrowsDoesNotEndTheThread) {
  std::atomic<int> calls{0};
  Heartbeat heartbeat(100, {});
  heartbeat.Arm([&]() {
    ++calls;
    throw std::runtime_error("listener failed");
  });
  auto end = Clock::now() + std::chrono::seconds(10);
  while (calls.load() < 1 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_EQ(calls.load(), 1);
  EXPECT_TRUE(heartbeat.Kick());
  while (calls.load() < 2 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(calls.load(), 2) << "the thread lived on and fired again";
}

TEST(Heartbeat, ACallbackMayDisarmItsOwnHeartbeat) {
  // As the session's expiry handler does: disarm (which interrupts the
  // heartbeat's own thread) from inside the callback.
  std::atomic<int> calls{0};
  Heartbeat heartbeat(100, {});
  heartbeat.Arm([&]() {
    ++calls;
    heartbeat.Disarm();
  });
  auto end = Clock::now() + std::chrono::seconds(10);
  while (calls.load() < 1 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  ASSERT_EQ(calls.load(), 1);
  // 300 ms is three 100 ms periods, long enough that a heartbeat still armed would have fired
  // again.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(heartbeat.IsArmed());

  // Arming again after a self-disarm must still lead to a call.
  heartbeat.Arm([&]() { ++calls; });
  while (calls.load() < 2 && Clock::now() < end) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(calls.load(), 2) << "armed again after the pending interruption";
  ExpectPrompt([&]() { heartbeat.Stop(); }, "stop");
}

// Pid 0 and the tracker's own pid count as frontmost; any other pid, including -1, does not.
// Repeated and alternating pids show each answer depends only on the pid passed.
TEST(FrontmostTracker, OnlyThisProcessOrNoneIsFrontmost) {
  FrontmostTracker tracker(4321);
  struct Case {
    int32_t pid;
    bool frontmost;
  };
  for (Case c : {Case{0, true}, Case{4321, true}, Case{99, false}, Case{99, false}, Case{4321, true},
                 Case{-1, false}, Case{0, true}}) {
    EXPECT_EQ(tracker.IsFrontmost(c.pid), c.frontmost) << c.pid;
  }
}

// The identity carries getpid() and leaves both the title and the application name empty.
TEST(ProcessIdentity, IsThisProcessWithoutTitleOrName) {
  ProcessIdentity identity;
  EXPECT_EQ(identity.GetProcessId(), static_cast<int32_t>(getpid()));
  EXPECT_TRUE(identity.GetTitle().empty());
  EXPECT_TRUE(identity.GetApplicationName().empty());
}

}  // namespace
