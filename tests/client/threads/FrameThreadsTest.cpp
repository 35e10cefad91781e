// Frames shared between threads: two threads making the first frame handle
// on one implementation, or asking for the same lazily filled data at once,
// and a walk over the history while the history grows.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/FrameInternal.h"
#include "client/internal/FrameImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::FrameImplementation;
using Vorn::FrameInternal;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

using SharedFrames = VornTest::LocalLinkControllerTest;

// Lets two threads start their racing part at the same moment.
class StartLine {
 public:
  explicit StartLine(int parties) : waiting_(parties) {}
  // Each party decrements the counter and then spins until every party has arrived. The counter is
  // never reset, so one StartLine serves one race only.
  void Arrive() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

// Runs `body(thread index)` on two threads started together and joins them.
template <class Body>
void RaceTwice(Body body) {
  // body(0) runs on the calling thread and body(1) on a new one, both released together. body is
  // captured by reference, which is why join must come before the function returns.
  StartLine line(2);
  std::thread other([&] {
    line.Arrive();
    body(1);
  });
  line.Arrive();
  body(0);
  other.join();
}

TEST_F(SharedFrames, TwoFirstHandlesOnOneImplementationPopulateItOnce) {
  // The fixture resets the mask in SetUp and TearDown, so this swipe-only mask lasts just for this
  // test.
  SetMask(VornTest::kSwipeBit);
  for (int round = 0; round < 50; ++round) {
    Vorn::Message::Frame message = Vorn::Tools::Scenario(2, 10, 4, static_cast<uint32_t>(round));
    // Both threads build their first Frame handle from the same raw pointer. The shared_ptr keeps
    // the implementation alive through the race.
    auto implementation = std::make_shared<FrameImplementation>(std::move(message));
    int counts[2][3] = {};
    RaceTwice([&](int t) {
      const Frame frame(implementation.get());
      counts[t][0] = frame.GetHands().GetCount();
      counts[t][1] = frame.GetPointables().GetCount();
      counts[t][2] = frame.GetGestures().GetCount();
    });
    for (const auto& c : counts) {
      EXPECT_EQ(c[0], 2);
      EXPECT_EQ(c[1], 10);
      EXPECT_EQ(c[2], 1) << "one swipe among the four kinds";
    }
    // A total of 10 across fingers and tools, not 20, shows the second handle did not fill the
    // implementation a second time.
    EXPECT_EQ(implementation->GetFingers().size() + implementation->GetTools().size(), 10u);
  }
}

TEST_F(SharedFrames, LazyDataFilledOnceWhenTwoThreadsAskFirst) {
  for (int round = 0; round < 50; ++round) {
    FrameMessageBuilder builder(round);
    builder.InternalData(4, static_cast<uint32_t>(round)).Images(64, 8).SecondImages(16, 2);
    const FrameInternal frame(Make(builder));
    // Equal addresses for each item across both threads show that each thread got the one cached
    // object, not a copy it filled itself.
    const void* seen[2][5] = {};
    RaceTwice([&](int t) {
      seen[t][0] = &frame.GetPointInfos();
      seen[t][1] = frame.GetPointInfos().data();
      seen[t][2] = &frame.GetImageBuffer(0);
      seen[t][3] = frame.GetImageBuffer(0).GetPixels();
      seen[t][4] = frame.GetSecondImageBuffer(1).GetPixels();
      EXPECT_EQ(frame.GetSpheres().size(), 4u);
      EXPECT_EQ(frame.GetImageBuffer(0).GetWidth(), 64);
    });
    for (int k = 0; k < 5; ++k) EXPECT_EQ(seen[0][k], seen[1][k]) << "item " << k;
    EXPECT_NE(seen[0][3], nullptr);
    EXPECT_EQ(frame.GetPointInfos().size(), 4u);
  }
}

TEST_F(SharedFrames, GesturesSinceAreConsistentWhileFramesArrive) {
  SetMask(VornTest::kSwipeBit);
  // Ids 8 to 62; 55 arrivals after id 12 still keep it in the 60-frame history.
  std::vector<Frame> frames;
  // Each frame carries one gesture; the expected walk of 9 to 12 shows its id matches the frame
  // id.
  for (int32_t id = 8; id <= 62; ++id) frames.push_back(Make(FrameMessageBuilder(id).Gesture(id, 1, 2, 0, {}, {})));
  // frames[4] holds id 12 and frames[0] holds id 8.
  const Frame& f12 = frames[4];
  const Frame& s8 = frames[0];

  int walks = 0;
  int wrong = 0;
  for (int round = 0; round < 20; ++round) {
    Peer().ClearHistory();
    // Ids 8 to 12 are pushed before the reader starts, so both ends of the walk are already in the
    // history.
    for (std::size_t i = 0; i <= 4; ++i) Peer().PushHistoryFront(frames[i]);
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done.load()) {
        std::vector<int32_t> ids;
        // Walking from frame 8 to frame 12 yields the gestures of frames 9 to 12. Any other list
        // while the history grows counts as wrong.
        for (const Vorn::Gesture& g : f12.GetGestures(s8)) ids.push_back(g.GetId());
        if (ids != std::vector<int32_t>{9, 10, 11, 12}) ++wrong;
        ++walks;
      }
    });
    // Ids 13 to 62 arrive one by one while the reader walks. The 20 µs pause lets the walks
    // interleave with the pushes.
    for (std::size_t i = 5; i < frames.size(); ++i) {
      Peer().PushHistoryFront(frames[i]);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    done.store(true);
    reader.join();
  }
  // wrong and walks are written only by the reader thread and read after join, and they add up
  // over all 20 rounds.
  EXPECT_EQ(wrong, 0) << "of " << walks << " walks";
}

}  // namespace
