// The process-wide invalid objects and the local link controller, first used
// by several threads at the same moment. This program must be the first user
// in its process, so it holds this one test only.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/LinkController.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"
#include "runtime/CoreContext.h"

namespace {

constexpr int kThreads = 8;

enum Item { kFrame, kHand, kPointable, kFinger, kTool, kGesture, kCircle, kBox, kController, kLinkManager, kItems };

TEST(FirstUse, ManyThreadsMakeTheInvalidObjectsOnce) {
  std::array<std::array<const void*, kItems>, kThreads> seen{};
  std::atomic<int> waiting{kThreads};

  // A deadlock in the one-time initialisation must fail, not hang.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
      std::fputs("first use of the invalid objects did not finish within 60 s (deadlock?)\n", stderr);
      std::abort();
    }
  });

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Each thread asks in a different order.
      for (int k = 0; k < kItems; ++k) {
        switch ((k + t) % kItems) {
          case kFrame: seen[t][kFrame] = Vorn::Frame().GetImplementation(); break;
          case kHand: seen[t][kHand] = Vorn::Hand().GetImplementation(); break;
          case kPointable: seen[t][kPointable] = Vorn::Pointable().GetImplementation(); break;
          case kFinger: seen[t][kFinger] = Vorn::Finger().GetImplementation(); break;
          case kTool: seen[t][kTool] = Vorn::Tool().GetImplementation(); break;
          case kGesture: seen[t][kGesture] = Vorn::Gesture().GetImplementation(); break;
          case kCircle: seen[t][kCircle] = Vorn::CircleGesture().GetImplementation(); break;
          case kBox: seen[t][kBox] = Vorn::InteractionBox().GetImplementation(); break;
          case kController:
            seen[t][kController] = Vorn::LinkController::GetForHost(Vorn::LocalHostName()).get();
            break;
          case kLinkManager: {
            // The first link controller puts one link manager in the root;
            // a slot in a fresh child context finds that one. The thread's
            // own context is still the one it had before.
            Vorn::LinkController::GetForHost(Vorn::LocalHostName());
            const std::shared_ptr<CoreContext> before = CoreContext::GetCurrent();
            std::shared_ptr<CoreContext> child = before->Create();
            std::shared_ptr<CoreContext> previous = CoreContext::MakeCurrent(child);
            {
              Autowired<LinkManager> linkManager;
              seen[t][kLinkManager] = linkManager.get();
            }
            CoreContext::RestoreCurrent(previous);
            EXPECT_EQ(CoreContext::GetCurrent(), before);
            break;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();

  for (int k = 0; k < kItems; ++k) {
    ASSERT_NE(seen[0][k], nullptr) << "item " << k;
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << "item " << k << ", thread " << t;
  }
  EXPECT_EQ(seen[0][kCircle], seen[0][kGesture]) << "the kinds share the invalid gesture";
  EXPECT_EQ(&Vorn::LinkController::Local(), seen[0][kController]);
  EXPECT_FALSE(Vorn::Hand().GetFrame().IsValid());
}

}  // namespace
