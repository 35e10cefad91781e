// Everything at once, for the thread sanitizer: controllers attached and
// detached (starting and stopping the link controller), listeners added and
// removed and the configuration saved on another application thread, frames
// at 1 kHz, configuration, device, policy and log events, and the service
// restarting on its ports. Nothing is asserted of the timing; a watchdog
// turns a hang into a failure.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
using std::chrono::milliseconds;

// Counts frames; waits for the next one with a short deadline (the service
// may be restarting, so a missed frame is no failure).
class FrameCounter : public Vorn::ListenerInternal {
 public:
  void OnFrame(const Vorn::Controller& controller) override {
    const int64_t id = controller.GetFrame(0).GetId();
    std::lock_guard<std::mutex> lock(mutex_);
    lastId_ = id;
    ++frames_;
    changed_.notify_all();
  }
  void OnLogRecord(const Vorn::Controller&, const Vorn::LogRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    logText_ += record.text.size();
  }
  void OnDevicesChanged(const Vorn::Controller& controller) override { controller.GetDevices(); }
  bool WaitForFrames(int more, milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int target = frames_ + more;
    return changed_.wait_for(lock, deadline, [&] { return frames_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0;
  int64_t lastId_ = 0;
  std::size_t logText_ = 0;
};

TEST(LinkControllerStress, AttachDetachListenersSavesAndEventsWhileFramesFlowAndTheServiceRestarts) {
  Watchdog watchdog(std::chrono::seconds(150), "the link controller stress test hung");
  TrackingStandin::Options options = StandinOptions(1000.0);
  auto standin = std::make_unique<TrackingStandin>(options);
  ASSERT_TRUE(standin->Start());
  // Restarts keep the ports, so sessions find the service again.
  options.commandPort = standin->CommandPort();
  options.eventPort = standin->EventPort();
  CommandPortOverride port(options.commandPort);
  std::mutex serviceMutex;  // guards `standin` for the events thread
  const int threadsBefore = ThreadCount();

  std::atomic<int> cyclesDone{0};
  std::atomic<bool> appDone{false};
  constexpr int kCycles = 100;

  // Attaches and detaches: often the only controller, so the link controller
  // starts and stops with it.
  std::thread attacher([&] {
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      FrameCounter listener;
      {
        Vorn::ControllerInternal controller(listener, "localhost");
        listener.WaitForFrames(3, milliseconds(2000));
        controller.GetFrame(0).GetHands();
        if (cycle % 3 == 0) controller.EnableGesture(4, cycle % 2 == 0);
      }
      ++cyclesDone;
    }
  });

  // Listeners come and go and the configuration is saved, on a controller
  // that is itself made anew now and then.
  std::thread listenerThread([&] {
    for (int round = 0; round < 6; ++round) {
      Vorn::ControllerInternal controller("localhost");
      for (int i = 0; i < 60; ++i) {
        auto listener = std::make_unique<FrameCounter>();
        controller.AddListener(*listener);
        if (i % 4 == 0) listener->WaitForFrames(1, milliseconds(500));
        controller.RemoveListener(*listener);
        listener.reset();
        if (i % 10 == 0) {
          Vorn::Config config = controller.GetConfig();
          config.SetInt32("stress.value", round * 100 + i);
          config.SetDouble("Gesture.Swipe.MinLength", 150.0 + i);
          config.Save();
          controller.SetNoFocusNeeded(i % 20 == 0);
        }
      }
    }
  });

  // Events of every kind, and restarts of the service.
  std::thread events([&] {
    int restarts = 0;
    std::mutex pace;
    std::condition_variable never;
    for (int round = 0; !appDone.load(); ++round) {
      {
        std::lock_guard<std::mutex> lock(serviceMutex);
        if (standin) {
          wire::DeviceList devices;
          wire::Device* device = devices.add_devices();
          device->set_text(round % 5 == 4 ? "GONE" : "STANDIN-0001");
          device->set_kind(round % 7 == 6 ? wire::Device::KindUnknown : wire::Device::KindA);
          device->set_range(400.0f + static_cast<float>(round % 3));
          standin->SetDevices(devices);
          standin->PublishDevicesEvent();
          standin->PublishConfigEvent();
          standin->PublishLog("stress " + std::to_string(round));
          if (round % 10 == 0) standin->PublishPolicyEvent();
        }
      }
      if (cyclesDone.load() / 20 > restarts) {
        ++restarts;
        std::lock_guard<std::mutex> lock(serviceMutex);
        standin.reset();
        auto next = std::make_unique<TrackingStandin>(options);
        for (int attempt = 0; attempt < 40 && !next->Start(); ++attempt) {
          std::unique_lock<std::mutex> wait(pace);
          never.wait_for(wait, milliseconds(50));
        }
        standin = std::move(next);
      }
      // Pacing, not synchronisation: a few rounds of events per frame period.
      std::unique_lock<std::mutex> wait(pace);
      never.wait_for(wait, milliseconds(5));
    }
  });

  attacher.join();
  listenerThread.join();
  appDone.store(true);
  events.join();

  Vorn::LinkController& link = Vorn::LinkController::Local();
  EXPECT_EQ(Vorn::LinkControllerTestPeer(link).AttachedCount(), 0u);
  EXPECT_FALSE(link.IsServiceConnected());
  EXPECT_FALSE(link.IsConnected());
  {
    std::lock_guard<std::mutex> lock(serviceMutex);
    standin.reset();
  }
  EXPECT_LE(ThreadCount(), threadsBefore);
  watchdog.Done();
}

}  // namespace
