// Motion probabilities computed while frames arrive: the walk reads one
// snapshot of the history, so frames pushed meanwhile never mix pairs from
// different offsets; and two threads filling one frame's cache agree.
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "tests/client/motion/MotionFixtures.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using VornTest::HistoryLike;

using MotionWhileFramesArrive = VornTest::LocalLinkControllerTest;


std::array<float, 3> ProbabilitiesOf(const Frame& frame, const Frame& since) {
  return {frame.GetTranslationProbability(since), frame.GetRotationProbability(since),
          frame.GetScaleProbability(since)};
}

TEST_F(MotionWhileFramesArrive, EveryResultUsesConsistentPairs) {
  for (int64_t id = 5; id <= 20; ++id) Peer().PushHistoryFront(HistoryLike(id));
  // Frames 21.. pushed in front shift frame 20 and frame 10 alike; within one
  // snapshot the six pairs stay (20 - k, 10 - k). The history never fills, so
  // nothing drops out.
  std::vector<Frame> arriving;
  for (int64_t id = 21; id <= 60; ++id) arriving.push_back(HistoryLike(id));

  const Frame since = HistoryLike(10);
  const std::array<float, 3> expected = ProbabilitiesOf(HistoryLike(20), since);
  ASSERT_NEAR(expected[0], 0.923482f, 2e-5f);

  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (const Frame& frame : arriving) {
      Peer().PushHistoryFront(frame);
      std::this_thread::yield();
    }
    done.store(true);
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int computed = 0;
  int mismatches = 0;
  while (!done.load() || computed < 50) {
    // A fresh frame each time, so nothing comes from a cache.
    const std::array<float, 3> p = ProbabilitiesOf(HistoryLike(20), since);
    if (p != expected) ++mismatches;
    ++computed;
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  receiver.join();
  ASSERT_TRUE(done.load()) << "the pushing thread did not finish within the deadline";
  EXPECT_EQ(mismatches, 0) << "of " << computed << " computations";
}

TEST_F(MotionWhileFramesArrive, TwoThreadsFillingOneCacheAgree) {
  for (int64_t id = 5; id <= 20; ++id) Peer().PushHistoryFront(HistoryLike(id));
  const Frame since = HistoryLike(10);
  for (int round = 0; round < 50; ++round) {
    const Frame frame = HistoryLike(20);
    const Vorn::Hand none = frame.GetHand(1);  // invalid: no hands
    std::array<float, 3> seen[2];
    std::atomic<int> waiting{2};
    auto body = [&](int i) {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      seen[i] = ProbabilitiesOf(frame, since);
      EXPECT_EQ(none.GetTranslationProbability(since), 0.0f);
    };
    std::thread a(body, 0);
    std::thread b(body, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
  }
}

}  // namespace
