#ifndef TESTS_CLIENT_LINK_SUPPORT_SESSIONHARNESS_H
#define TESTS_CLIENT_LINK_SUPPORT_SESSIONHARNESS_H

// What the service session's tests share: a stand-in service on free ports
// that the session is pointed at through the test-only port override, a
// recorder of the connection callbacks, and a receiver thread that loops on
// ReceiveEvent as the link controller's does.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DataStructures/Vorn.pb.h"
#include "client/link/LinkManager.h"
#include "client/link/ResourceClient.h"
#include "runtime/Autowired.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace sessiontest {

namespace wire = ::Vorn::Message;
using Clock = std::chrono::steady_clock;
using Vorn::Tools::TrackingStandin;
using std::chrono::milliseconds;
// Feature names: a braced list of texts alone would also match a single text.
using Names = std::vector<std::string>;

// Generous: nothing here should take more than a fraction of it, also under
// the sanitizers on a loaded machine. It only turns a hang into a failure.
constexpr auto kDeadline = std::chrono::seconds(60);

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the whole process so far.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline TrackingStandin::Options StandinOptions(double framesPerSecond = 50.0) {
  TrackingStandin::Options options;
  options.commandPort = 0;
  options.eventPort = 0;
  options.framesPerSecond = framesPerSecond;
  options.controlTimeout = std::chrono::minutes(2);  // only a hang should end a control call
  return options;
}

// A stand-in bound to given ports (a restart); a port just released may take
// a moment to come free, and another process may hold it: retried briefly.
inline std::unique_ptr<TrackingStandin> StartStandin(TrackingStandin::Options options) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::unique_ptr<TrackingStandin> standin(new TrackingStandin(options));
    if (standin->Start()) return standin;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return nullptr;
}

// The connection callbacks as they were called: which, on what thread.
class Notices {
 public:
  struct Notice {
    bool connected;
    std::thread::id thread;
  };

  boost::function<void()> Connect() {
    return [this]() { Add(true); };
  }
  boost::function<void()> Disconnect() {
    return [this]() { Add(false); };
  }

  std::vector<Notice> All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
  }
  size_t Count(bool connected) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_notices.begin(), m_notices.end(),
                                             [&](const Notice& n) { return n.connected == connected; }));
  }
  // Waits until `count` notices of the kind were recorded.
  bool WaitFor(bool connected, size_t count, Clock::duration deadline = kDeadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&]() {
      return static_cast<size_t>(std::count_if(m_notices.begin(), m_notices.end(), [&](const Notice& n) {
               return n.connected == connected;
             })) >= count;
    });
  }
  Clock::time_point LastTime() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
  }

 private:
  void Add(bool connected) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notices.push_back({connected, std::this_thread::get_id()});
    m_last = Clock::now();
    m_changed.notify_all();
  }

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Notice> m_notices;
  Clock::time_point m_last;
};

// Loops on ReceiveEvent, pausing in WaitForEventLink while there is no open
// event link, as the link controller's receiver does; counts its passes and
// the events.
class Receiver {
 public:
  explicit Receiver(ResourceClient& session) : m_session(session), m_thread([this]() { Run(); }) {}
  ~Receiver() { Stop(); }

  void Stop() {
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
  }
  std::thread::id Id() const { return m_thread.get_id(); }
  uint64_t Passes() const { return m_passes.load(); }
  uint64_t Events() const { return m_events.load(); }
  Clock::time_point LastEvent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastEvent;
  }
  bool WaitForEvents(uint64_t count, Clock::duration deadline = kDeadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&]() { return m_events.load() >= count; });
  }

 private:
  void Run() {
    wire::Message message;
    while (m_running.load()) {
      m_passes.fetch_add(1);
      if (m_session.ReceiveEvent(message)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.fetch_add(1);
        m_lastEvent = Clock::now();
        m_changed.notify_all();
      } else {
        m_session.WaitForEventLink(milliseconds(50));
      }
    }
  }

  ResourceClient& m_session;
  std::atomic<bool> m_running{true};
  std::atomic<uint64_t> m_passes{0};
  std::atomic<uint64_t> m_events{0};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  Clock::time_point m_lastEvent;
  std::thread m_thread;  // last: starts once the rest is built
};

// Requests of `type` the stand-in received, in order.
inline std::vector<Vorn::Tools::RequestRecord> RequestsOf(const TrackingStandin& standin, int32_t type) {
  std::vector<Vorn::Tools::RequestRecord> found;
  for (const auto& r : standin.Requests()) {
    if (r.type == type) found.push_back(r);
  }
  return found;
}

// A fresh link manager context and a stand-in on free ports that the session
// connects to.
class SessionFixture : public testing::Test {
 protected:
  void SetUp() override {
    manager->CloseAll();
    ASSERT_TRUE(manager->Init());
    StartService(StandinOptions(FramesPerSecond()));
  }

  void TearDown() override {
    session.Stop();
    ResourceClient::SetCommandPortForTesting(0);
  }

  virtual double FramesPerSecond() const { return 50.0; }

  void StartService(TrackingStandin::Options options) {
    standin = StartStandin(options);
    ASSERT_TRUE(standin) << "the stand-in service did not start";
    ResourceClient::SetCommandPortForTesting(standin->CommandPort());
  }

  void StartSession() { session.Start("localhost", notices.Connect(), notices.Disconnect()); }

  // The registered port of a link, 0 when it is not registered.
  int32_t RegisteredPort(const char* name) {
    EndpointInfo info;
    return manager->GetEndpointInfo(name, info) ? info.port : 0;
  }

  AutoRequired<LinkManager> manager;
  std::unique_ptr<TrackingStandin> standin;
  Notices notices;
  ResourceClient session;
};

}  // namespace sessiontest

#endif  // TESTS_CLIENT_LINK_SUPPORT_SESSIONHARNESS_H
