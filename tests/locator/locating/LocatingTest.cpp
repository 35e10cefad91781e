// The locating procedure driven through the window's frame slots, one
// pointable per frame, as the listener delivers them: rests on the targets,
// motion between them, Space, and the fit after the sixteenth target.

#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLabel>
#include <QtTest/QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "locator/ScreenCalibration.h"
#include "locator/fit/ScreenFit.h"
#include "tests/locator/fit/SyntheticScreen.h"
#include "tests/locator/support/LocatorTesting.h"

namespace {

using Eigen::Vector3d;
using locator_test::ItemsOf;
using locator_test::SetConnected;

const QString kCompleteText =
    "<center>Locator procedure complete. Save this result?<br>(Press Space to "
    "re-run, ESC to exit, or Enter to save and exit)</center>";
const QString kFailedText =
    "<center>Locator procedure failed.<br>(Press Space to re-run, or ESC to "
    "exit)</center>";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Frames 1/64 s apart keep every frame time exact in binary.
constexpr double kFrameSeconds = 1.0 / 64;

struct Ray {
  Vector3d tip;
  Vector3d direction;
};

// Plays the tracking service and the user's hand: whole frames through the
// window's slots, in the order the listener emits them.
class Hand {
 public:
  explicit Hand(ScreenCalibration& window, double frameSeconds = kFrameSeconds)
      : window_(window), frame_(frameSeconds) {}

  double Now() const { return now_; }

  void Frame(const Ray& ray, const Vector3d& velocity, int id = 1) {
    window_.DataReceivedSlot();
    Pointable(ray, velocity, id);
    now_ += frame_;
  }

  // A pointable of the frame in progress (after Frame's first one).
  void Pointable(const Ray& ray, const Vector3d& velocity, int id = 1) {
    window_.UpdateFingerDataSlot(now_, id, float(ray.tip.x()), float(ray.tip.y()),
                                 float(ray.tip.z()), float(ray.direction.x()),
                                 float(ray.direction.y()), float(ray.direction.z()),
                                 float(velocity.x()), float(velocity.y()),
                                 float(velocity.z()));
  }

  void Empty() {
    window_.DataReceivedSlot();
    window_.UpdateNoDataSlot();
    now_ += frame_;
  }

  // Frames for `seconds` with the pointer at `ray` and the given speed.
  void Hold(const Ray& ray, double seconds, double speed) {
    const int frames = static_cast<int>(std::lround(seconds / frame_));
    for (int i = 0; i < frames; ++i) Frame(ray, {speed, 0, 0});
  }

  // Moves for `seconds`, then rests on `ray` until the window records a sample
  // (or `restLimit` seconds pass). Returns the number of samples added.
  std::size_t MoveThenRest(const Ray& ray, double seconds = 0.5, double restLimit = 3) {
    const std::size_t before = window_.Samples().size();
    Hold(ray, seconds, 300);
    const int frames = static_cast<int>(std::lround(restLimit / frame_));
    for (int i = 0; i < frames && window_.Samples().size() == before; ++i) Frame(ray, {8, 0, 0});
    return window_.Samples().size() - before;
  }

 private:
  ScreenCalibration& window_;
  double frame_;
  double now_ = 100.0;
};

std::unique_ptr<ScreenCalibration> LocatingWindow() {
  auto window = std::make_unique<ScreenCalibration>(0, LocateMode);
  window->ShowWindow();
  window->Start();
  window->DataReceivedSlot();
  QTest::keyClick(window->View(), Qt::Key_Space);
  EXPECT_EQ(window->State(), Locating);
  return window;
}

void Press(ScreenCalibration& window, Qt::Key key) { QTest::keyClick(window.View(), key); }

const ScreenTruth& Truth() {
  static const ScreenTruth truth = ReferenceScreens()[0];
  return truth;
}

// An exact ray at the window's current target on the true screen.
Ray RayAtCurrentTarget(const ScreenCalibration& window, std::mt19937_64& rng) {
  const QPointF target = window.Targets()[window.TargetIndex()];
  const PointingSample s = AimAt(Truth(), target.x(), target.y(), PointingNoise{}, rng);
  return {s.tip, s.direction};
}

QPointF MarkerCentre(const ScreenCalibration& window) {
  return ItemsOf(window).pointers[0]->sceneBoundingRect().center();
}

QPointF Expected(const ScreenCalibration& window, QPointF normalised) {
  const QRect g = window.geometry();
  return QPointF(g.left() + g.width() * normalised.x(), g.top() + (1 - normalised.y()) * g.height());
}

TEST(LocatingDwell, RestingAfterMotionRecordsOneSecondIntoTheDwell) {
  auto window = LocatingWindow();
  std::mt19937_64 rng(1);
  Hand hand(*window);
  const Ray ray = RayAtCurrentTarget(*window, rng);
  const QPointF firstTarget = window->Targets()[0];
  QGraphicsEllipseItem* pie = ItemsOf(*window).pie;

  hand.Hold(ray, 0.5, 300);
  EXPECT_FALSE(window->Dwell().AwaitingMotion());
  // Rest until the dwell starts, then watch the pie fill for a second.
  while (!window->Dwell().Dwelling()) {
    ASSERT_LT(hand.Now(), 110) << "no dwell started";
    hand.Frame(ray, {8, 0, 0});
  }
  const double start = window->Dwell().DwellStartTime();
  while (hand.Now() - start < 1.0) {
    const double elapsed = hand.Now() - start;
    hand.Frame(ray, {8, 0, 0});
    ASSERT_TRUE(window->Samples().empty()) << "recorded after " << elapsed << " s";
    EXPECT_EQ(pie->spanAngle(), static_cast<int>(elapsed * 5760));
  }
  EXPECT_EQ(pie->spanAngle(), 5670);  // 63/64 of a turn
  hand.Frame(ray, {8, 0, 0});          // exactly one second in

  ASSERT_EQ(window->Samples().size(), 1u);
  const PointingSample& sample = window->Samples()[0];
  EXPECT_LT((sample.tip - ray.tip).norm(), 1e-3);  // the floats the listener passes
  EXPECT_NEAR(sample.direction.norm(), 1.0, 1e-12);
  EXPECT_LT((sample.direction - ray.direction).norm(), 1e-6);
  EXPECT_EQ(sample.targetX, firstTarget.x());
  EXPECT_EQ(sample.targetY, firstTarget.y());
  EXPECT_EQ(window->TargetIndex(), 1);
  EXPECT_EQ(MarkerCentre(*window), Expected(*window, window->Targets()[1]));
  EXPECT_EQ(pie->pos() + QPointF(25, 25), Expected(*window, window->Targets()[1]));
  EXPECT_EQ(pie->spanAngle(), 0);
  EXPECT_TRUE(window->Dwell().AwaitingMotion());
}

TEST(LocatingDwell, Scenarios) {
  struct Step {
    enum Kind { kMove, kSlow, kRest, kEmpty, kNaNVelocity } kind;
    double seconds;
  };
  struct Scenario {
    std::string name;
    std::vector<Step> steps;
    std::size_t samples;
  };
  const Scenario scenarios[] = {
      {"rest without moving first", {{Step::kRest, 5}}, 0},
      {"move then rest", {{Step::kMove, 0.5}, {Step::kRest, 2}}, 1},
      {"rest on after a record", {{Step::kMove, 0.5}, {Step::kRest, 6}}, 1},
      {"motion below the re-arm speed between targets",
       {{Step::kMove, 0.5}, {Step::kRest, 2}, {Step::kSlow, 1}, {Step::kRest, 2}}, 1},
      {"two targets", {{Step::kMove, 0.5}, {Step::kRest, 2}, {Step::kMove, 0.5}, {Step::kRest, 2}}, 2},
      {"rest broken by motion", {{Step::kMove, 0.5}, {Step::kRest, 1.25}, {Step::kMove, 0.5}}, 0},
      {"an empty frame restarts the dwell",
       {{Step::kMove, 0.5}, {Step::kRest, 1.25}, {Step::kEmpty, 0}, {Step::kRest, 0.5}}, 0},
      {"a NaN velocity frame does not stop the dwell",
       {{Step::kMove, 0.5}, {Step::kRest, 0.75}, {Step::kNaNVelocity, 0}, {Step::kRest, 2}}, 1},
      {"NaN velocities while waiting for motion",
       {{Step::kNaNVelocity, 0}, {Step::kMove, 0.5}, {Step::kNaNVelocity, 0}, {Step::kRest, 2}}, 1},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    auto window = LocatingWindow();
    std::mt19937_64 rng(2);
    Hand hand(*window);
    const Ray ray = RayAtCurrentTarget(*window, rng);
    for (const Step& step : s.steps) {
      switch (step.kind) {
        case Step::kMove: hand.Hold(ray, step.seconds, 300); break;
        case Step::kSlow: hand.Hold(ray, step.seconds, 80); break;
        case Step::kRest: hand.Hold(ray, step.seconds, 8); break;
        case Step::kEmpty: hand.Empty(); break;
        case Step::kNaNVelocity: hand.Frame(ray, {kNaN, 0, 0}); break;
      }
    }
    EXPECT_EQ(window->Samples().size(), s.samples);
    EXPECT_EQ(window->TargetIndex(), static_cast<int>(s.samples));
    EXPECT_TRUE(std::isfinite(window->Dwell().MeanSpeed()));
    for (const PointingSample& sample : window->Samples()) {
      EXPECT_TRUE(sample.tip.allFinite());
      EXPECT_NEAR(sample.direction.norm(), 1.0, 1e-12);
    }
  }
}

TEST(LocatingDwell, TooFewConsecutiveFramesLetThePieRunPastAFullTurn) {
  // At 10 frames a second, a second of rest holds fewer than 20 frames.
  auto window = LocatingWindow();
  std::mt19937_64 rng(3);
  Hand hand(*window, 0.125);
  const Ray ray = RayAtCurrentTarget(*window, rng);
  hand.Hold(ray, 1, 300);
  hand.Empty();  // the frame count starts over
  while (!window->Dwell().Dwelling()) hand.Frame(ray, {8, 0, 0});
  const double start = window->Dwell().DwellStartTime();
  while (window->DataCounter() < 19) hand.Frame(ray, {8, 0, 0});
  ASSERT_TRUE(window->Samples().empty());
  ASSERT_GE(hand.Now() - kFrameSeconds - start, 1.0);
  EXPECT_GT(ItemsOf(*window).pie->spanAngle(), 5760);
  hand.Frame(ray, {8, 0, 0});  // the twentieth frame
  EXPECT_EQ(window->Samples().size(), 1u);
}

TEST(LocatingDwell, NonFinitePointablesReachNeitherTheDetectorNorTheCircles) {
  auto window = LocatingWindow();
  std::mt19937_64 rng(4);
  Hand hand(*window);
  const Ray ray = RayAtCurrentTarget(*window, rng);
  hand.Hold(ray, 0.5, 300);
  // A frame whose first pointable is broken: the frame is skipped, its second
  // pointable is not used instead.
  window->DataReceivedSlot();
  hand.Pointable({ray.tip, Vector3d(kNaN, 0, -1)}, {8, 0, 0});
  hand.Pointable({Vector3d(1, 2, 3), ray.direction}, {8, 0, 0}, 2);
  EXPECT_EQ(window->ShownCircleCount(), 1);
  hand.Hold(ray, 2, 8);
  ASSERT_EQ(window->Samples().size(), 1u);
  EXPECT_LT((window->Samples()[0].tip - ray.tip).norm(), 1e-3);

  // In the complete state a broken pointable draws nothing and takes no
  // circle.
  window->FinishLocating(Truth().Location());
  window->DataReceivedSlot();
  hand.Pointable({ray.tip, Vector3d(0, kNaN, -1)}, {0, 0, 0});
  EXPECT_EQ(window->ShownCircleCount(), 0);
  hand.Pointable(ray, {0, 0, 0});
  EXPECT_EQ(window->ShownCircleCount(), 1);
  EXPECT_TRUE(ItemsOf(*window).pointers[0]->isVisible());
  EXPECT_TRUE(std::isfinite(window->Dwell().MeanSpeed()));
}

TEST(LocatingProcedure, SixteenDwellsFitTheScreenAndShowWhereTheUserPoints) {
  auto window = LocatingWindow();
  std::mt19937_64 rng(5);
  Hand hand(*window);
  for (int target = 0; target < 16; ++target) {
    SCOPED_TRACE("target " + std::to_string(target));
    ASSERT_EQ(window->State(), Locating);
    ASSERT_EQ(window->TargetIndex(), target);
    EXPECT_EQ(MarkerCentre(*window), Expected(*window, window->Targets()[target]));
    ASSERT_EQ(hand.MoveThenRest(RayAtCurrentTarget(*window, rng)), 1u);
  }
  ASSERT_EQ(window->State(), LocateComplete);
  EXPECT_TRUE(window->IsLocationValid());
  const auto items = ItemsOf(*window);
  EXPECT_TRUE(items.status->isVisible());
  EXPECT_EQ(items.StatusLabel()->text(), kCompleteText);
  EXPECT_FALSE(items.pie->isVisible());
  EXPECT_LT(WorstCornerError(Truth(), window->Location()), 0.1);

  // Every pointable of a frame now shows where its ray meets the screen.
  const QPointF aims[] = {{0.2, 0.3}, {0.7, 0.9}, {0.5, 0.5}};
  window->DataReceivedSlot();
  for (int i = 0; i < 3; ++i) {
    const PointingSample s = AimAt(Truth(), aims[i].x(), aims[i].y(), PointingNoise{}, rng);
    hand.Pointable({s.tip, s.direction}, {0, 0, 0}, i + 1);
  }
  EXPECT_EQ(window->ShownCircleCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const QPointF centre = items.pointers[i]->sceneBoundingRect().center();
    const QPointF expected = Expected(*window, aims[i]);
    EXPECT_TRUE(items.pointers[i]->isVisible());
    EXPECT_NEAR(centre.x(), expected.x(), 0.5) << i;
    EXPECT_NEAR(centre.y(), expected.y(), 0.5) << i;
  }

  // Space re-runs with the same targets and no samples.
  const std::vector<QPointF> targets = window->Targets();
  Press(*window, Qt::Key_Space);
  EXPECT_EQ(window->State(), Locating);
  EXPECT_TRUE(window->Samples().empty());
  EXPECT_EQ(window->Targets(), targets);
}

TEST(LocatingProcedure, SpaceRecordsOncePerFrameAndTheSixteenthRunsTheFit) {
  auto window = LocatingWindow();
  std::mt19937_64 rng(6);
  Hand hand(*window);
  // Space before twenty frames does nothing.
  hand.Hold(RayAtCurrentTarget(*window, rng), 19 * kFrameSeconds, 2);
  Press(*window, Qt::Key_Space);
  EXPECT_TRUE(window->Samples().empty());

  for (int target = 0; target < 16; ++target) {
    SCOPED_TRACE("target " + std::to_string(target));
    // Fresh rays each time: the memory of the last switch is process-wide.
    hand.Hold(RayAtCurrentTarget(*window, rng), 20 * kFrameSeconds, 2);
    Press(*window, Qt::Key_Space);
    if (target < 15) {
      Press(*window, Qt::Key_Space);  // the same frame: no second record
      ASSERT_EQ(window->Samples().size(), static_cast<std::size_t>(target + 1));
      ASSERT_EQ(window->TargetIndex(), target + 1);
      EXPECT_EQ(MarkerCentre(*window), Expected(*window, window->Targets()[target + 1]));
      EXPECT_EQ(window->State(), Locating);
    }
  }
  // (A second Space now would re-run the procedure.)
  ASSERT_EQ(window->State(), LocateComplete);
  EXPECT_TRUE(window->IsLocationValid());
  EXPECT_LT(WorstCornerError(Truth(), window->Location()), 0.1);
}

TEST(LocatingProcedure, AZeroDirectionIsNeverRecorded) {
  auto window = LocatingWindow();
  Hand hand(*window);
  hand.Hold({Vector3d(11, 22, 33), Vector3d(0, 0, 0)}, 0.5, 2);
  Press(*window, Qt::Key_Space);
  EXPECT_TRUE(window->Samples().empty());
  EXPECT_EQ(window->TargetIndex(), 0);
  EXPECT_EQ(window->State(), Locating);
}

TEST(LocatingProcedure, AFailedFitSaysSoAndOffersNothingToSave) {
  auto window = LocatingWindow();
  SetConnected(*window, true, true);
  Hand hand(*window);
  // Every ray from one point: any screen scaled about that point fits them.
  const Vector3d apex(5, 160, 90);
  for (int target = 0; target < 16; ++target) {
    const QPointF t = window->Targets()[window->TargetIndex()];
    ASSERT_EQ(hand.MoveThenRest({apex, (Truth().PointAt(t.x(), t.y()) - apex).normalized()}), 1u);
  }
  ASSERT_EQ(window->Samples().size(), 16u);
  ASSERT_EQ(FitScreenLocation(window->Samples()).status, ScreenFitStatus::kUndetermined);

  EXPECT_EQ(window->State(), LocateComplete);
  EXPECT_FALSE(window->IsLocationValid());
  const auto items = ItemsOf(*window);
  EXPECT_TRUE(items.status->isVisible());
  EXPECT_EQ(items.StatusLabel()->text(), kFailedText);
  EXPECT_FALSE(items.pie->isVisible());

  // Connected, yet Enter stores nothing and the process goes on.
  Press(*window, Qt::Key_Return);
  Press(*window, Qt::Key_Enter);
  EXPECT_EQ(window->State(), LocateComplete);
  EXPECT_EQ(items.StatusLabel()->text(), kFailedText);

  // No pointer circles for a location that does not exist.
  window->DataReceivedSlot();
  hand.Pointable({apex, Vector3d(0, 0, -1)}, {0, 0, 0});
  EXPECT_EQ(window->ShownCircleCount(), 0);
  for (const QGraphicsEllipseItem* circle : items.pointers) EXPECT_FALSE(circle->isVisible());

  Press(*window, Qt::Key_Space);
  EXPECT_EQ(window->State(), Locating);
  EXPECT_TRUE(window->Samples().empty());
}

}  // namespace
