// What the simulated user does, decided from what it sees: keys, the pencil's
// rests and moves, its noise, and the whole locate procedure against the
// locator's own dwell detection and fit, at several frame rates.

#include "tools/simulated_user/SimulatedUser.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "locator/fit/DwellDetector.h"
#include "locator/fit/ScreenFit.h"
#include "locator/fit/WindowedMean.h"
#include "tools/simulated_user/FitQuality.h"
#include "tools/simulated_user/MousePointer.h"

namespace {

using Eigen::Vector2d;
using Eigen::Vector3d;
using Vorn::Tools::AimAt;
using Vorn::Tools::GroundTruthScreen;
using Vorn::Tools::Key;
using Vorn::Tools::LocatorScreenState;
using Vorn::Tools::LocatorView;
using Vorn::Tools::PixelFromNormalised;
using Vorn::Tools::PointerAim;
using Vorn::Tools::PointerPose;
using Vorn::Tools::PointerScript;
using Vorn::Tools::SimulatedUser;
using Vorn::Tools::ToEigen;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr double kDegree = M_PI / 180;

LocatorView View(LocatorScreenState state, const std::optional<Vector2d>& normalised = std::nullopt) {
  LocatorView view;
  view.width = kWidth;
  view.height = kHeight;
  view.state = state;
  if (normalised) {
    Vorn::Tools::Disc marker;
    marker.centre = PixelFromNormalised(*normalised, kWidth, kHeight);
    marker.diameter = 50;
    marker.marker = true;
    view.discs.push_back(marker);
    view.marker = marker;
  }
  return view;
}

// The pencil's resting place once the script has run its course.
PointerPose RestOf(const PointerScript& script) { return script.At(script.Duration() + 10); }

// Where the resting pencil's line meets the true screen.
Vector2d RestHit(const GroundTruthScreen& truth, const PointerScript& script) {
  const PointerPose rest = RestOf(script);
  return truth.Hit(ToEigen(rest.tip), ToEigen(rest.direction));
}

const Vector2d kTargets[] = {{0.125, 0.875}, {0.875, 0.125}, {0.375, 0.375}, {0.625, 0.875},
                             {0.125, 0.125}, {0.875, 0.625}, {0.375, 0.625}, {0.625, 0.125}};

TEST(SimulatedUser, PressesSpaceWhenTheInstructionsShowAndAgainOnlyAfterAPause) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  SimulatedUser user(truth, {});
  // The first look takes up the pencil, aimed at the middle of the screen.
  SimulatedUser::Actions first = user.Observe(View(LocatorScreenState::kWaiting), 0.0);
  ASSERT_TRUE(first.pointer.has_value());
  EXPECT_LT((RestHit(truth, *first.pointer) - Vector2d(0.5, 0.5)).norm(), 1e-9);
  EXPECT_FALSE(first.key.has_value());

  EXPECT_EQ(user.Observe(View(LocatorScreenState::kReady), 1.0).key, Key::kSpace);
  EXPECT_FALSE(user.Observe(View(LocatorScreenState::kReady), 2.0).key.has_value());
  EXPECT_FALSE(user.Observe(View(LocatorScreenState::kReady), 3.9).key.has_value());
  EXPECT_EQ(user.Observe(View(LocatorScreenState::kReady), 4.1).key, Key::kSpace);
  EXPECT_FALSE(user.Observe(View(LocatorScreenState::kWaiting), 9.0).key.has_value());
  EXPECT_FALSE(user.Observe(View(LocatorScreenState::kBlank), 9.1).pointer.has_value());
}

TEST(SimulatedUser, RestsOnEachMarkerFromAFreshTipInFrontOfTheScreen) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  SimulatedUser::Options options;
  SimulatedUser user(truth, options);
  double now = 0;
  user.Observe(View(LocatorScreenState::kReady), now);
  std::vector<Vector3d> tips;
  for (const Vector2d& target : kTargets) {
    SCOPED_TRACE(testing::Message() << "target " << target.transpose());
    // A marker is acted on once two looks in a row show it.
    now += 0.1;
    EXPECT_FALSE(user.Observe(View(LocatorScreenState::kLocating, target), now).pointer.has_value());
    now += 0.1;
    const SimulatedUser::Actions actions = user.Observe(View(LocatorScreenState::kLocating, target), now);
    ASSERT_TRUE(actions.pointer.has_value());
    EXPECT_LT((RestHit(truth, *actions.pointer) - target).norm(), 1e-9);

    const Vector3d tip = ToEigen(RestOf(*actions.pointer).tip);
    const Vector3d out = tip - truth.PointAt(target);
    EXPECT_GE(out.norm(), options.nearestTipMm - 1e-9);
    EXPECT_LE(out.norm(), options.farthestTipMm + 1e-9);
    const double tilt = std::acos(out.normalized().dot(truth.Normal())) / kDegree;
    EXPECT_GE(tilt, 8 - 1e-9);
    EXPECT_LE(tilt, options.maxTiltDegrees + 1e-9);
    EXPECT_GE(tip.y(), 20);
    for (const Vector3d& other : tips) EXPECT_GT((tip - other).norm(), 1.0) << "the same tip twice";
    tips.push_back(tip);

    // Further looks at the same marker change nothing while the rest lasts.
    for (int i = 0; i < 20; ++i) {
      now += 0.1;
      EXPECT_FALSE(user.Observe(View(LocatorScreenState::kLocating, target), now).pointer.has_value());
    }
  }
  EXPECT_EQ(user.TargetsVisited(), static_cast<int>(std::size(kTargets)));
}

// Every move carries the tip far and fast enough to re-arm the dwell
// detection (mean speed over half a second above 100 mm/s), even between
// tips a few millimetres apart, and ends at rest.
TEST(SimulatedUser, MovesClearlyBetweenRests) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  const PointerAim from{{0, 120, 0}, {0, 150, -150}};
  const Vector3d ends[] = {{0, 120, 0}, {4, 120, 0}, {60, 120, 30}, {-200, 180, 40}};
  for (const Vector3d& end : ends) {
    SCOPED_TRACE(testing::Message() << "to " << end.transpose());
    const PointerAim to{end, end + Vector3d(0, 0, -150)};
    const PointerScript script = Vorn::Tools::MoveScript(from, to, 0.6, 150, truth.Normal());
    WindowedMean speed;
    double highest = 0, path = 0;
    Vector3d last = from.tip;
    for (int frame = 0; frame <= 150; ++frame) {
      const double t = frame / 100.0;
      const PointerPose pose = script.At(t);
      speed.Add(ToEigen(pose.velocity).norm(), t);
      highest = std::max(highest, speed.Mean());
      path += (ToEigen(pose.tip) - last).norm();
      last = ToEigen(pose.tip);
    }
    EXPECT_GT(highest, 150);
    EXPECT_GT(path, 140);  // 150 mm, less the corner cut between frames
    EXPECT_LT((last - end).norm(), 1e-9);
    EXPECT_EQ(ToEigen(script.At(0.7).velocity).norm(), 0.0);
    EXPECT_LT((AimAt(script, 0.0).tip - from.tip).norm(), 1e-9);
  }
}

TEST(SimulatedUser, TakesAStuckRestAgainWithGrowingPatience) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  SimulatedUser::Options options;
  options.stuckSeconds = 6;
  SimulatedUser user(truth, options);
  std::vector<double> moves;
  for (double now = 0; now < 30; now += 0.1) {
    if (user.Observe(View(LocatorScreenState::kLocating, kTargets[0]), now).pointer && now > 0) {
      moves.push_back(now);
    }
  }
  // The move at 0.1 s rests from 0.7 s; patience 6 s, then 9 s, then 13.5 s.
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_NEAR(moves[0], 0.1, 1e-9);
  EXPECT_NEAR(moves[1], 0.7 + 6, 0.11);
  EXPECT_NEAR(moves[2], moves[1] + 0.6 + 9, 0.11);
  EXPECT_EQ(user.TargetsVisited(), 1);
}

TEST(SimulatedUser, FinishesAsToldOnceTheProcedureIsComplete) {
  struct Case {
    SimulatedUser::Finish finish;
    std::optional<Key> key;
  };
  const Case cases[] = {{SimulatedUser::Finish::kSave, Key::kReturn},
                        {SimulatedUser::Finish::kLeave, Key::kEscape},
                        {SimulatedUser::Finish::kStay, std::nullopt}};
  for (const Case& c : cases) {
    SimulatedUser::Options options;
    options.finish = c.finish;
    SimulatedUser user(GroundTruthScreen::Typical(kWidth, kHeight), options);
    // A long text before any marker is not the end of a procedure.
    EXPECT_FALSE(user.Observe(View(LocatorScreenState::kMessage), 0.0).key.has_value());
    user.Observe(View(LocatorScreenState::kLocating, kTargets[0]), 0.1);
    user.Observe(View(LocatorScreenState::kLocating, kTargets[0]), 0.2);
    // One look at a long text between markers (a frame caught half redrawn)
    // is not the end either: the text must be there on the next look too.
    EXPECT_FALSE(user.Observe(View(LocatorScreenState::kMessage), 2.0).key.has_value());
    user.Observe(View(LocatorScreenState::kLocating, kTargets[0]), 2.1);
    EXPECT_FALSE(user.Observe(View(LocatorScreenState::kMessage), 5.0).key.has_value());
    EXPECT_FALSE(user.Finished());
    EXPECT_EQ(user.Observe(View(LocatorScreenState::kMessage), 5.1).key, c.key);
    EXPECT_EQ(user.Finished(), c.key.has_value());
    // A red text (not saved) is left to whoever runs the user.
    EXPECT_FALSE(user.Observe(View(LocatorScreenState::kAlert), 20.0).key.has_value());
  }
}

// Angle (degrees) and distance (mm) by which a rest misses its target.
struct Miss {
  double angle;
  double offset;
};

std::vector<Miss> Misses(double aimDegrees, double positionMm, uint64_t seed, int rests) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  SimulatedUser::Options options;
  options.aimNoiseDegrees = aimDegrees;
  options.positionNoiseMm = positionMm;
  options.seed = seed;
  SimulatedUser user(truth, options);
  std::vector<Miss> misses;
  double now = 0;
  for (int look = 0; static_cast<int>(misses.size()) < rests; ++look) {
    // A new marker every other look: a new rest each time.
    now += 1;
    const Vector2d& marker = kTargets[(look / 2) % std::size(kTargets)];
    const auto actions = user.Observe(View(LocatorScreenState::kLocating, marker), now);
    if (!actions.pointer || user.TargetsVisited() == 0) continue;
    const PointerPose rest = RestOf(*actions.pointer);
    const Vector3d tip = ToEigen(rest.tip), d = ToEigen(rest.direction);
    const Vector3d target = user.Target();
    const double along = (target - tip).dot(d);
    misses.push_back({std::acos(std::clamp((target - tip).normalized().dot(d), -1.0, 1.0)) / kDegree,
                      (tip + along * d - target).norm()});
  }
  return misses;
}

double Rms(const std::vector<Miss>& misses, double Miss::*field) {
  double sum = 0;
  for (const Miss& m : misses) sum += m.*field * m.*field;
  return std::sqrt(sum / misses.size());
}

TEST(SimulatedUser, NoiseIsAPersonsErrorAtEachRest) {
  // Without noise every rest aims exactly.
  for (const Miss& m : Misses(0, 0, 7, 50)) EXPECT_LT(m.offset, 1e-9);
  // Each noise figure is the RMS size of its error: the angle off the
  // target, and the tip's offset, of which the part across the line (two of
  // its three dimensions) moves the line off the target.
  const std::vector<Miss> turned = Misses(0.5, 0, 7, 600);
  EXPECT_NEAR(Rms(turned, &Miss::angle), 0.5, 0.05);
  const std::vector<Miss> shifted = Misses(0, 1.0, 7, 600);
  EXPECT_NEAR(Rms(shifted, &Miss::offset), std::sqrt(2.0 / 3.0), 0.08);
  // The seed alone decides.
  const std::vector<Miss> again = Misses(0.5, 1.0, 11, 20);
  const std::vector<Miss> same = Misses(0.5, 1.0, 11, 20);
  const std::vector<Miss> other = Misses(0.5, 1.0, 12, 20);
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].offset, same[i].offset);
  EXPECT_NE(again[0].offset, other[0].offset);
}

// The locator's procedure without its window: sixteen shuffled targets, the
// dwell detector on the first pointable of each frame, a sample per recorded
// target and the fit after the last. Looks come every 0.1 s of frame time and
// show the current target's marker.
struct Timing {
  const char* name;
  double framesPerSecond;
  double jitter;        // each frame time moved by up to this share of a frame
  double gapEverySecs;  // a gap of 0.3 s without frames this often (0: never)
};

struct Outcome {
  std::vector<PointingSample> samples;
  std::vector<Vector2d> targets;
  ScreenFit fit;
  double seconds = 0;
  bool finished = false;
};

Outcome RunProcedure(const Timing& timing, SimulatedUser::Options options) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  SimulatedUser user(truth, options);
  Outcome outcome;
  std::vector<Vector2d> targets(std::begin(kTargets), std::end(kTargets));
  for (const Vector2d& t : kTargets) targets.emplace_back(1 - t.x(), t.y());
  std::shuffle(targets.begin(), targets.end(), std::mt19937(3));

  DwellDetector dwell;
  dwell.BeginLocating();
  PointerScript script = user.Observe(View(LocatorScreenState::kReady), 0).pointer.value();
  double scriptStart = 0, nextLook = 0.1, nextGap = timing.gapEverySecs;
  int dataCounter = 0;
  size_t index = 0;
  std::mt19937 jitter(5);
  std::uniform_real_distribution<double> shift(-timing.jitter, timing.jitter);
  const double frame = 1 / timing.framesPerSecond;
  for (double now = frame; now < 200 && !user.Finished(); now += frame) {
    if (timing.gapEverySecs > 0 && now >= nextGap) {
      now += 0.3;  // no frames for a while: the dwell counter starts again
      nextGap += timing.gapEverySecs;
      dataCounter = 0;
      dwell.InterruptDwell();
    }
    const double t = now + shift(jitter) * frame;
    if (index < targets.size()) {
      const PointerPose pose = script.At(t - scriptStart);
      dataCounter = std::min(dataCounter + 1, 20);
      const DwellDetector::Step step = dwell.Update(t, ToEigen(pose.tip), ToEigen(pose.direction),
                                                    ToEigen(pose.velocity), dataCounter);
      if (step.action == DwellDetector::Action::kRecord) {
        const auto pointer = dwell.TakePointer(ToEigen(pose.tip), ToEigen(pose.direction));
        EXPECT_TRUE(pointer.has_value());
        if (pointer) {
          outcome.samples.push_back({pointer->tip, pointer->direction, targets[index].x(),
                                     targets[index].y()});
          outcome.targets.push_back(targets[index]);
        }
        ++index;
        dwell.AwaitMotion();
        if (index == targets.size()) outcome.fit = FitScreenLocation(outcome.samples);
      }
    }
    if (now >= nextLook) {
      nextLook += 0.1;
      const LocatorView view = index < targets.size()
                                   ? View(LocatorScreenState::kLocating, targets[index])
                                   : View(LocatorScreenState::kMessage);
      const SimulatedUser::Actions actions = user.Observe(view, now);
      if (actions.pointer) {
        script = *actions.pointer;
        scriptStart = now;
      }
    }
    outcome.seconds = now;
  }
  outcome.finished = user.Finished();
  return outcome;
}

class LocateProcedure : public testing::TestWithParam<Timing> {};

TEST_P(LocateProcedure, RecordsEachTargetOnceAimedAtItAndFitsTheTrueScreen) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  const Outcome outcome = RunProcedure(GetParam(), {});
  ASSERT_EQ(outcome.samples.size(), 16u);
  EXPECT_TRUE(outcome.finished) << "Return was not pressed at the end";
  // Each sample aims at its own target: no rest was recorded twice, and none
  // was recorded before the pencil reached the marker.
  for (size_t i = 0; i < outcome.samples.size(); ++i) {
    const PointingSample& s = outcome.samples[i];
    EXPECT_LT((truth.Hit(s.tip, s.direction) - outcome.targets[i]).norm(), 1e-5) << "sample " << i;
  }
  // About two seconds a target, with no rest taken again.
  EXPECT_LT(outcome.seconds, 16 * 3.0);
  ASSERT_TRUE(outcome.fit.ok());
  const Vorn::Tools::FitQuality quality = JudgeLocation(outcome.fit.location, truth);
  EXPECT_LT(quality.cornerErrorMm, 2.0);
  EXPECT_LT(quality.pointingErrorMaxMm, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    FrameTimings, LocateProcedure,
    testing::Values(Timing{"100fps", 100, 0, 0}, Timing{"144fps", 144, 0, 0},
                    Timing{"30fps", 30, 0, 0}, Timing{"jittered60fps", 60, 0.4, 0},
                    Timing{"gaps", 100, 0.2, 1.7}),
    [](const testing::TestParamInfo<Timing>& info) { return info.param.name; });

// With 1 mm and half a degree of noise the located screen shows where the
// pencil points to within 2 mm (median over the judgement's rays) in most
// runs; the seeds are the first twenty, not chosen.
TEST(LocateProcedureWithNoise, PointsWithinTwoMillimetresAtOneMillimetreAndHalfADegree) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  std::vector<double> medians;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    SimulatedUser::Options options;
    options.aimNoiseDegrees = 0.5;
    options.positionNoiseMm = 1.0;
    options.seed = seed;
    const Outcome outcome = RunProcedure({"100fps", 100, 0, 0}, options);
    ASSERT_EQ(outcome.samples.size(), 16u);
    ASSERT_TRUE(outcome.fit.ok());
    medians.push_back(JudgeLocation(outcome.fit.location, truth).pointingErrorMedianMm);
  }
  std::sort(medians.begin(), medians.end());
  EXPECT_LT(medians[10], 1.5) << "typical run";
  EXPECT_LT(medians[17], 2.0) << "nine runs in ten";
  EXPECT_LT(medians.back(), 4.0) << "worst run";
}

TEST(MousePointer, FollowsTheMouseAndRestsWithIt) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(kWidth, kHeight);
  Vorn::Tools::MousePointer mouse(truth);
  const auto first = mouse.Follow({0.5, 0.5}, 10.0);
  ASSERT_TRUE(first.has_value());
  EXPECT_LT((RestHit(truth, *first) - Vector2d(0.5, 0.5)).norm(), 1e-9);
  EXPECT_FALSE(mouse.Follow({0.5, 0.5}, 10.02).has_value());

  // A tenth of the screen in 20 ms: the tip moves at well over 100 mm/s
  // for those 20 ms, then rests.
  const auto moved = mouse.Follow({0.6, 0.5}, 10.04);
  ASSERT_TRUE(moved.has_value());
  EXPECT_NEAR(moved->Duration(), 0.04, 1e-9);  // since the last look that saw a move
  EXPECT_GT(ToEigen(moved->At(0.02).velocity).norm(), 500);
  EXPECT_LT((RestHit(truth, *moved) - Vector2d(0.6, 0.5)).norm(), 1e-9);
  // After a pause the move takes at most 0.1 s.
  EXPECT_NEAR(mouse.Follow({0.2, 0.3}, 60.0)->Duration(), 0.1, 1e-9);
}

TEST(MousePointer, ItsRaysPinTheScreenDown) {
  // The rays of the sixteen targets neither stay parallel nor meet in one
  // point: the fit finds the screen from them.
  const GroundTruthScreen truth = GroundTruthScreen::Typical(1024, 768);
  Vorn::Tools::MousePointer mouse(truth);
  std::vector<PointingSample> samples;
  for (double x : {0.125, 0.375, 0.625, 0.875}) {
    for (double y : {0.125, 0.375, 0.625, 0.875}) {
      const PointerAim aim = mouse.AimFor({x, y});
      samples.push_back({aim.tip, (aim.aim - aim.tip).normalized(), x, y});
    }
  }
  const ScreenFit fit = FitScreenLocation(samples);
  ASSERT_TRUE(fit.ok());
  EXPECT_LT(JudgeLocation(fit.location, truth).cornerErrorMm, 1.0);
}

}  // namespace
