/*
 * Tests a detector that turns a stream of pointer frames (time, tip, direction, velocity and a
 * frame counter) into one action per frame: record, reset, set a span angle, ignored or none. A
 * Driver feeds synthetic segments of steady speed and answers each record by taking the pointer
 * and calling AwaitMotion, so every further target needs motion first. The scenario test counts
 * records and resets and checks that each record lands exactly one second after its dwell began.
 * The other tests pin down the median tip and direction, span-angle growth and clamping,
 * non-finite input, the fallbacks of TakePointer, and the process-wide memory behind
 * ManualSwitchAllowed.
 */
#include "locator/fit/DwellDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Eigen::Vector3d;
using Action = DwellDetector::Action;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Frames at 64 Hz keep every frame time exact in binary, so "one second of
// dwelling" falls on a frame instead of a rounding error away from it.
constexpr double kFrame = 1.0 / 64;

// One segment of a synthetic pointer stream.
struct Segment {
  // Length of the segment, rounded to whole frames in Run; for example 0.5 s gives 32 frames and
  // kFrame gives exactly one.
  double seconds;
  double speed;                // mm/s, along x
  int counterCap = 20;         // largest dataCounter the frames reach
  bool badVelocity = false;    // every frame's velocity is NaN
};

// Drives a detector the way the locating window does: dataCounter counts
// frames, a record takes the pointer and waits for motion.
struct Driver {
  DwellDetector detector;
  int frame = 0;
  int dataCounter = 0;
  // Frame times whose action was kRecord, and the DwellStartTime seen on each frame where Dwelling
  // turned from false to true.
  std::vector<double> recordTimes;
  std::vector<double> dwellStarts;
  std::vector<DwellDetector::Pointer> pointers;
  // Counts of kReset and kIgnored actions, and the spanAngle of the latest kSetSpan.
  int resets = 0;
  int ignored = 0;
  int lastSpan = 0;

  // BeginLocating leaves the detector awaiting motion, so a stream that only rests never records.
  Driver() { detector.BeginLocating(); }

  // frame keeps counting across segments, so time runs on without gaps and stays exact in binary.
  double Now() const { return frame * kFrame; }

  void Run(const Segment& segment) {
    const int frames = static_cast<int>(std::lround(segment.seconds / kFrame));
    for (int i = 0; i < frames; ++i, ++frame) {
      // The counter rises by one per frame and never drops between segments; a cap of 19 keeps it
      // one short of the twenty frames a record needs.
      dataCounter = std::min(dataCounter + 1, segment.counterCap);
      const double t = Now();
      // Tip and direction wobble with the frame number so the medians see varied values; only the
      // velocity sets the speed.
      const Vector3d tip(10 + std::sin(frame) * 0.5, 20, -30 + std::cos(frame) * 0.5);
      const Vector3d direction = Vector3d(0.1 * std::sin(frame * 0.7), -0.2, -1).normalized();
      const Vector3d velocity =
          segment.badVelocity ? Vector3d(kNaN, 0, 0) : Vector3d(segment.speed, 0, 0);
      // Read before Update so that a dwell that begins on this very frame is noticed and its start
      // time kept.
      const bool wasDwelling = detector.Dwelling();
      const DwellDetector::Step step = detector.Update(t, tip, direction, velocity, dataCounter);
      if (!wasDwelling && detector.Dwelling()) dwellStarts.push_back(detector.DwellStartTime());
      switch (step.action) {
        case Action::kRecord: {
          recordTimes.push_back(t);
          // An empty pointer is not kept, but the record time still counts.
          const auto pointer = detector.TakePointer(tip, direction);
          if (pointer) pointers.push_back(*pointer);
          // Without this, a long rest would record target after target; the scenario "second
          // target needs motion in between" expects one record from five seconds of rest.
          detector.AwaitMotion();
          break;
        }
        case Action::kReset: ++resets; break;
        case Action::kSetSpan: lastSpan = step.spanAngle; break;
        case Action::kIgnored: ++ignored; break;
        case Action::kNone: break;
      }
    }
  }
};

TEST(DwellDetector, Scenarios) {
  struct Scenario {
    std::string name;
    std::vector<Segment> segments;
    int records;
    int resets;
  };
  // Each row gives segments as {seconds, speed mm/s[, counter cap, NaN velocity]} and the expected
  // record and reset counts. In "rest too short", the dwell starts only once the half-second mean
  // speed has fallen, so a 1.25 s rest ends before the dwell's second is complete: one reset, no
  // record.
  const Scenario scenarios[] = {
      {"move then rest", {{0.5, 300}, {3, 10}}, 1, 0},
      {"rest without moving first", {{5, 10}}, 0, 0},
      {"motion below the re-arm speed", {{1, 80}, {3, 10}}, 0, 0},
      {"rest broken by motion, then rest again", {{0.5, 300}, {1.0, 10}, {0.25, 300}, {3, 10}}, 1, 1},
      {"rest too short", {{0.5, 300}, {1.25, 10}, {1, 300}}, 0, 1},
      {"second target needs motion in between", {{0.5, 300}, {5, 10}}, 1, 0},
      {"two targets", {{0.5, 300}, {2, 10}, {0.5, 300}, {2, 10}}, 2, 0},
      {"fewer than 20 consecutive frames", {{0.5, 300}, {3, 10, 19}}, 0, 0},
      {"a NaN velocity frame mid-dwell",
       {{0.5, 300}, {1.0, 10}, {kFrame, 10, 20, true}, {2, 10}}, 1, 0},
      {"NaN velocities while waiting", {{0.5, 300, 20, true}, {0.5, 300}, {2, 10}}, 1, 0},
  };
  for (const Scenario& s : scenarios) {
    Driver driver;
    for (const Segment& segment : s.segments) driver.Run(segment);
    EXPECT_EQ(driver.recordTimes.size(), static_cast<std::size_t>(s.records)) << s.name;
    EXPECT_EQ(driver.resets, s.resets) << s.name;
    // NaN velocities must not leak into the running mean.
    EXPECT_TRUE(std::isfinite(driver.detector.MeanSpeed())) << s.name;
    // Every record comes exactly one second after the start of its dwell.
    for (double t : driver.recordTimes) {
      // Latest dwell start at or before the record, searched from the back.
      const auto start = std::find_if(driver.dwellStarts.rbegin(), driver.dwellStarts.rend(),
                                      [t](double d) { return d <= t; });
      ASSERT_NE(start, driver.dwellStarts.rend()) << s.name;
      // Exact equality holds because every time is a multiple of 1/64.
      EXPECT_EQ(t - *start, 1.0) << s.name;
    }
  }
}

TEST(DwellDetector, RecordsAtOneSecondWithTheMedianTipAndAUnitDirection) {
  DwellDetector d;
  d.BeginLocating();
  EXPECT_TRUE(d.AwaitingMotion());
  int k = 0;
  // Half a second at 300 mm/s ends the wait for motion without any action.
  for (; k < 32; ++k) EXPECT_EQ(d.Update(k * kFrame, {0, 0, 0}, {0, 0, -1}, {300, 0, 0}, 20).action, Action::kNone);
  EXPECT_FALSE(d.AwaitingMotion());
  // Rest: the dwell starts once the half-second mean falls below 50 mm/s.
  while (!d.Dwelling()) {
    ASSERT_LT(k, 200) << "no dwell started";
    d.Update(k * kFrame, {0, 0, 0}, {0, 0, -1}, {5, 0, 0}, 20);
    ++k;
  }
  const double start = d.DwellStartTime();
  // k was incremented after the frame that started the dwell, so that frame's time is (k - 1)
  // kFrame.
  ASSERT_EQ(start, (k - 1) * kFrame);

  // Tips and directions with a few wild values: the medians ignore them.
  std::vector<double> tipsX;
  for (int i = 1;; ++i, ++k) {
    const double t = k * kFrame;
    // Every tenth tip has x = 500, far from the others, which run from 1.0 to 1.6.
    const double x = i % 10 == 0 ? 500.0 : 1.0 + (i % 7) * 0.1;
    const Vector3d direction(0, i % 10 == 0 ? 3.0 : 0.0, -2);
    const DwellDetector::Step step = d.Update(t, {x, 2, 3}, direction, {5, 0, 0}, 20);
    tipsX.push_back(x);
    if (t - start < 1.0) {
      ASSERT_EQ(step.action, Action::kSetSpan) << "at " << t - start << " s";
      // The span grows in proportion to the time dwelt and is truncated; half a second gives 2880.
      EXPECT_EQ(step.spanAngle, static_cast<int>((t - start) * 5760));
      continue;
    }
    ASSERT_EQ(step.action, Action::kRecord);
    // Sixty-four frames after the dwell's start is one second at 64 Hz.
    EXPECT_EQ(i, 64);
    EXPECT_EQ(step.spanAngle, 0);
    break;
  }
  // The median of 64 tips is the mean of the 32nd and 33rd smallest: nth_element puts the 33rd at
  // index 32, and the largest of the first 32 is the 32nd.
  std::nth_element(tipsX.begin(), tipsX.begin() + 32, tipsX.end());
  const double upper = tipsX[32];
  const double lower = *std::max_element(tipsX.begin(), tipsX.begin() + 32);
  const auto pointer = d.TakePointer({9, 9, 9}, {1, 0, 0});
  ASSERT_TRUE(pointer);
  EXPECT_DOUBLE_EQ(pointer->tip.x(), (lower + upper) / 2);
  EXPECT_EQ(pointer->tip.y(), 2);
  EXPECT_EQ(pointer->direction, Vector3d(0, 0, -1));  // (0, 0, -2) normalised
  EXPECT_FALSE(d.Dwelling());
  // Taking the pointer ends the dwell and empties the medians.
  EXPECT_EQ(d.Median(0).Count(), 0);
}

TEST(DwellDetector, SpanKeepsGrowingWhileFramesAreTooFewThenRecords) {
  DwellDetector d;
  d.BeginLocating();
  d.Update(0, {0, 0, 0}, {0, 0, -1}, {1000, 0, 0}, 20);
  // The 1000 mm/s frame is a second old and outside the half-second mean, so the dwell starts at
  // once despite a counter of 5.
  d.Update(1.0, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 5);  // the old speed has expired
  ASSERT_TRUE(d.Dwelling());
  DwellDetector::Step step = d.Update(2.5, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 19);
  EXPECT_EQ(step.action, Action::kSetSpan);
  // At 1.5 s into the dwell the span is 1.5 × 5760 = 8640; a counter of 19 holds back the record
  // though more than a second has passed.
  EXPECT_EQ(step.spanAngle, 8640);
  step = d.Update(2.5 + kFrame, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 20);
  EXPECT_EQ(step.action, Action::kRecord);
}

TEST(DwellDetector, SpanOfAClockJumpIsClampedNotUndefined) {
  DwellDetector d;
  d.BeginLocating();
  d.Update(0, {0, 0, 0}, {0, 0, -1}, {1000, 0, 0}, 20);
  d.Update(1.0, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0);
  ASSERT_TRUE(d.Dwelling());
  // 1e300 seconds of dwell overflows int, so the span stops at the largest int; time running
  // backwards stops at the smallest.
  EXPECT_EQ(d.Update(1e300, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0).spanAngle,
            std::numeric_limits<int>::max());
  DwellDetector back;
  back.BeginLocating();
  back.Update(1e12, {0, 0, 0}, {0, 0, -1}, {1000, 0, 0}, 20);
  back.Update(1e12 + 1, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0);
  ASSERT_TRUE(back.Dwelling());
  EXPECT_EQ(back.Update(-1e12, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 0).spanAngle,
            std::numeric_limits<int>::min());
}

TEST(DwellDetector, NonFinitePointablesChangeNothing) {
  DwellDetector d;
  d.BeginLocating();
  d.Update(0, {0, 0, 0}, {0, 0, -1}, {1000, 0, 0}, 20);
  d.Update(1.0, {1, 2, 3}, {0, 0, -1}, {1, 0, 0}, 20);
  ASSERT_TRUE(d.Dwelling());
  const double mean = d.MeanSpeed();
  const Vector3d bad[] = {{kNaN, 0, 0}, {0, std::numeric_limits<double>::infinity(), 0}};
  for (const Vector3d& b : bad) {
    // A non-finite tip, direction, velocity or time is ignored and leaves dwelling, mean speed and
    // medians unchanged.
    EXPECT_EQ(d.Update(1.1, b, {0, 0, -1}, {1, 0, 0}, 20).action, Action::kIgnored);
    EXPECT_EQ(d.Update(1.1, {1, 2, 3}, b, {1, 0, 0}, 20).action, Action::kIgnored);
    EXPECT_EQ(d.Update(1.1, {1, 2, 3}, {0, 0, -1}, b, 20).action, Action::kIgnored);
  }
  EXPECT_EQ(d.Update(kNaN, {1, 2, 3}, {0, 0, -1}, {1, 0, 0}, 20).action, Action::kIgnored);
  EXPECT_TRUE(d.Dwelling());
  EXPECT_EQ(d.MeanSpeed(), mean);
  EXPECT_EQ(d.Median(0).Count(), 0);  // the dwell's first frame pushes nothing
  // One NaN component in any of the three vectors makes the pointer non-finite.
  EXPECT_FALSE(IsFinitePointer({0, 0, 0}, {0, 0, 1}, {kNaN, 0, 0}));
  EXPECT_TRUE(IsFinitePointer({0, 0, 0}, {0, 0, 1}, {0, 0, 0}));
}

TEST(DwellDetector, TakePointerFallsBackWhenTheMediansCannotGiveADirection) {
  // No medians: the current pointer unchanged, direction not normalised.
  DwellDetector d;
  // A detector that never dwelt has no medians, so the given pointer comes back as is.
  auto pointer = d.TakePointer({1, 2, 3}, {0, 0, -2});
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->tip, Vector3d(1, 2, 3));
  EXPECT_EQ(pointer->direction, Vector3d(0, 0, -2));

  // Medians whose direction cancels to zero: the current direction instead.
  auto dwellWithDirections = [](DwellDetector& det, const std::vector<Vector3d>& directions) {
    det.BeginLocating();
    det.Update(0, {0, 0, 0}, {0, 0, -1}, {1000, 0, 0}, 20);
    det.Update(1.0, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 20);
    double t = 1.0;
    for (const Vector3d& dir : directions) det.Update(t += kFrame, {4, 5, 6}, dir, {1, 0, 0}, 20);
  };
  dwellWithDirections(d, {{1, 0, 0}, {-1, 0, 0}});
  ASSERT_EQ(d.Median(3).Count(), 2);
  pointer = d.TakePointer({7, 8, 9}, {0, 3, 4});
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->tip, Vector3d(4, 5, 6));
  // The median of (1, 0, 0) and (-1, 0, 0) is the zero vector, so the tip comes from the medians
  // but the direction is the given one, unnormalised.
  EXPECT_EQ(pointer->direction, Vector3d(0, 3, 4));

  // ... and nothing at all when that is zero too; the dwell is reset.
  dwellWithDirections(d, {{1, 0, 0}, {-1, 0, 0}});
  // A zero given direction too leaves no usable direction: nothing is returned and the dwell is
  // reset, so a second call also gives nothing.
  EXPECT_FALSE(d.TakePointer({7, 8, 9}, {0, 0, 0}));
  EXPECT_EQ(d.Median(0).Count(), 0);
  EXPECT_FALSE(d.Dwelling());
  EXPECT_FALSE(d.TakePointer({7, 8, 9}, {0, 0, 0}));
}

TEST(ManualSwitch, RecordsOncePerPointerAfterTwentyFrames) {
  // The memory is process-wide: this test uses pointers no other test uses.
  const Vector3d tip(101, 102, 103), direction(0.6, 0, -0.8);
  // Nineteen frames are too few for Space to record.
  EXPECT_FALSE(ManualSwitchAllowed(19, tip, direction));
  ASSERT_TRUE(ManualSwitchAllowed(20, tip, direction));
  RememberManualSwitch(tip, direction);
  EXPECT_FALSE(ManualSwitchAllowed(20, tip, direction));  // Space again, same frame
  // Both the tip and the direction must have changed.
  EXPECT_FALSE(ManualSwitchAllowed(20, {101, 102, 104}, direction));
  EXPECT_FALSE(ManualSwitchAllowed(20, tip, {0.8, 0, -0.6}));
  EXPECT_TRUE(ManualSwitchAllowed(20, {101, 102, 104}, {0.8, 0, -0.6}));
  // NaN never equals anything.
  RememberManualSwitch({kNaN, 0, 0}, {kNaN, 0, 0});
  EXPECT_TRUE(ManualSwitchAllowed(20, {0, 0, 0}, {0, 0, 0}));
}

}  // namespace
