// The service session's whole life, many times over, with everything that
// can overlap overlapping: requests and keep-alives from two threads, a
// receiver, a forced expiry, and Disconnect while a request may still be in
// flight (including an authentication that is about to open the event link),
// then Stop. A watchdog turns a hang into a failure that names the stage.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/client/link/support/SessionHarness.h"

namespace {

using namespace sessiontest;

constexpr int kLoops = 200;
constexpr auto kStallLimit = std::chrono::seconds(60);

// Aborts the process, naming the stage, when no stage is entered for
// kStallLimit.
class Watchdog {
 public:
  Watchdog() : m_thread([this]() { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  void Enter(int loop, const char* stage) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loop = loop;
    m_stage = stage;
    ++m_progress;
    m_changed.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done) {
      const uint64_t seen = m_progress;
      if (!m_changed.wait_for(lock, kStallLimit, [&]() { return m_done || m_progress != seen; })) {
        std::fprintf(stderr, "stress: loop %d hung in stage '%s' for %lld s\n", m_loop, m_stage,
                     static_cast<long long>(kStallLimit.count()));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
  int m_loop = 0;
  const char* m_stage = "start";
  uint64_t m_progress = 0;
  std::thread m_thread;
};

TEST(ResourceClientStress, StartRequestsExpiryDisconnectAndStopManyTimesOver) {
  AutoRequired<LinkManager> manager;
  manager->CloseAll();
  ASSERT_TRUE(manager->Init());
  std::unique_ptr<TrackingStandin> standin = StartStandin(StandinOptions(100.0));
  ASSERT_TRUE(standin);
  ResourceClient::SetCommandPortForTesting(standin->CommandPort());

  Watchdog watchdog;
  ResourceClient session;
  const Clock::time_point begin = Clock::now();
  for (int loop = 0; loop < kLoops; ++loop) {
    SCOPED_TRACE(loop);
    std::mutex mutex;
    std::condition_variable changed;
    int connects = 0;
    int disconnects = 0;
    auto count = [&](int& counter) {
      std::lock_guard<std::mutex> lock(mutex);
      ++counter;
      changed.notify_all();
    };
    watchdog.Enter(loop, "Start");
    session.Start("localhost", [&]() { count(connects); }, [&]() { count(disconnects); });
    Receiver receiver(session);

    watchdog.Enter(loop, "requests");
    std::thread first([&]() {
      wire::ConfigSettings settings;
      for (int i = 0; i < 6; ++i) {
        switch (i % 3) {
          case 0:
            session.Subscribe(Names{"Motions"}, i % 2 == 0);
            break;
          case 1:
            session.GetAllConfig(settings);
            break;
          default:
            session.KeepAlive(static_cast<uint32_t>(i), "a", "b");
            break;
        }
      }
    });
    std::thread second([&]() {
      wire::DeviceList devices;
      for (int i = 0; i < 6; ++i) {
        switch (i % 3) {
          case 0:
            session.SetPolicyFlags(static_cast<uint32_t>(i));
            break;
          case 1:
            session.RequestDeviceList(devices);
            break;
          default:
            session.SetConfig(ValueMap{{"stress", ::Value(static_cast<double>(loop))}});
            break;
        }
      }
    });
    // The forced expiry lands wherever the requests happen to be.
    std::thread expiry([&]() {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, kDeadline, [&]() { return connects > 0; });
      lock.unlock();
      session.OnHeartbeatTimeout();
    });

    // Every other loop, Disconnect overlaps the second thread's requests.
    const bool overlap = loop % 2 == 1;
    watchdog.Enter(loop, "join first and expiry");
    first.join();
    expiry.join();
    if (!overlap) {
      watchdog.Enter(loop, "join second");
      second.join();
    }
    watchdog.Enter(loop, "Disconnect");
    session.Disconnect();
    if (overlap) {
      watchdog.Enter(loop, "join second after Disconnect");
      second.join();
    }
    watchdog.Enter(loop, "stop the receiver");
    receiver.Stop();
    watchdog.Enter(loop, "Stop");
    session.Stop();

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GE(connects, 1);
    if (!overlap) {
      // Each session made is reported once, and each one lost once; the last
      // one ends with Disconnect, which reports nothing.
      EXPECT_TRUE(connects - disconnects == 0 || connects - disconnects == 1)
          << connects << " connects, " << disconnects << " disconnects";
    }
    if (HasFailure()) break;
  }
  std::printf("%d session lifecycles in %.1f s\n", kLoops, Seconds(Clock::now() - begin));
  ResourceClient::SetCommandPortForTesting(0);
}

}  // namespace
