/*
 * Exercises the fit of a screen's position from pointing samples, each a tip, a direction and the
 * screen coordinates aimed at. A location is nine numbers: a corner followed by the edge vectors u
 * and v. PointerToScreen turns a ray into (a, b) with corner + a·u + b·v on its line. TrimmedCost
 * sums only the smallest SampleResidual values, so a minority of bad samples is ignored.
 * FitScreenLocation minimises that cost by simplex search from ScreenFitStartSimplex, as one run
 * or the whole search, and reports status, cost, counters and a determinacy check. Synthetic
 * screens from SyntheticScreen.h give exact or noisy rays with a known answer.
 */
#include "locator/fit/ScreenFit.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <cmath>
#include <iostream>
#include <limits>

#include "tests/locator/fit/SyntheticScreen.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A sample whose exact line meets `truth` at (hitX, hitY) while its target is
// (targetX, targetY): its residual on the truth is the squared distance.
PointingSample MissBy(const ScreenTruth& truth, double hitX, double hitY, double targetX,
                      double targetY) {
  // Any tip off the plane would do: the direction alone decides the hit, so the miss is exactly
  // (hitX - targetX, hitY - targetY).
  const Eigen::Vector3d tip(0, 150, 100);
  PointingSample s;
  s.tip = tip;
  s.direction = (truth.PointAt(hitX, hitY) - tip).normalized();
  s.targetX = targetX;
  s.targetY = targetY;
  return s;
}

std::vector<PointingSample> ExactSamples(const ScreenTruth& truth, std::uint64_t seed) {
  // The default PointingNoise adds nothing, so each ray meets the truth screen exactly at its
  // target and the true location costs zero.
  return SyntheticSamples(truth, PointingNoise{}, seed);
}

TEST(ScreenFitStart, IsARegularSimplexOfRadius50AroundTheStartPoint) {
  const Simplex simplex = ScreenFitStartSimplex();
  // A corner at (-150, 100, -100), with u 300 long along x and v 200 long along y.
  const SimplexVertex start = {-150, 100, -100, 300, 0, 0, 0, 200, 0};
  // A regular simplex of circumradius r in n dimensions has edge r·sqrt(2(n + 1)/n); with r = 50
  // and n = 9 parameters that is 50·sqrt(20/9).
  const double edge = 50 * std::sqrt(2.0 * 10 / 9);  // about 74.536
  for (int i = 0; i < kSimplexVertices; ++i) {
    double r2 = 0;
    for (int k = 0; k < kSimplexDimension; ++k) r2 += std::pow(simplex[i][k] - start[k], 2);
    EXPECT_NEAR(std::sqrt(r2), 50, 1e-9) << "vertex " << i;
    for (int j = i + 1; j < kSimplexVertices; ++j) {
      double d2 = 0;
      for (int k = 0; k < kSimplexDimension; ++k) d2 += std::pow(simplex[i][k] - simplex[j][k], 2);
      EXPECT_NEAR(std::sqrt(d2), edge, 1e-9) << "vertices " << i << ", " << j;
    }
  }
  EXPECT_NEAR(edge, 74.536, 5e-4);
}

TEST(MakeAxesPerpendicular, TurnsVWithinThePlaneKeepingLengthAndSide) {
  struct Case {
    Eigen::Vector3d u, v, expected;
  };
  const double r2 = std::sqrt(2.0);
  // v becomes its part perpendicular to u, rescaled to v's old length, so it stays on its own side
  // of u. In the last case v = (3, 0, 4) against u along z keeps (3, 0, 0), scaled to |v| = 5.
  const Case cases[] = {
      {{1, 0, 0}, {1, 1, 0}, {0, r2, 0}},
      {{1, 0, 0}, {1, -1, 0}, {0, -r2, 0}},
      {{400, 0, 0}, {0, 250, 0}, {0, 250, 0}},
      {{0, 0, 2}, {3, 0, 4}, {5, 0, 0}},
  };
  for (const Case& c : cases) {
    double loc[9] = {7, 8, 9, c.u.x(), c.u.y(), c.u.z(), c.v.x(), c.v.y(), c.v.z()};
    MakeAxesPerpendicular(loc);
    EXPECT_EQ(loc[0], 7);
    EXPECT_EQ(loc[3], c.u.x());
    EXPECT_TRUE(Eigen::Vector3d(loc[6], loc[7], loc[8]).isApprox(c.expected, 1e-12))
        << loc[6] << " " << loc[7] << " " << loc[8];
  }
}

TEST(MakeAxesPerpendicular, LeavesVUnchangedWhenThePlaneIsUndefined) {
  struct Case {
    const char* name;
    Eigen::Vector3d u, v;
  };
  // v is left alone whenever u and v span no plane: they are parallel either way, one of them is
  // zero, or a component is not finite.
  const Case cases[] = {
      {"parallel", {2, 0, 0}, {5, 0, 0}},
      {"opposite", {2, 1, 0}, {-4, -2, 0}},
      {"u zero", {0, 0, 0}, {0, 3, 0}},
      {"v zero", {1, 0, 0}, {0, 0, 0}},
      {"u NaN", {kNaN, 0, 0}, {0, 3, 0}},
      {"v infinite", {1, 0, 0}, {0, kInf, 0}},
  };
  for (const Case& c : cases) {
    double loc[9] = {0, 0, 0, c.u.x(), c.u.y(), c.u.z(), c.v.x(), c.v.y(), c.v.z()};
    MakeAxesPerpendicular(loc);
    EXPECT_EQ(Eigen::Vector3d(loc[6], loc[7], loc[8]), c.v) << c.name;
  }
}

TEST(PointerToScreen, UsesTheLineBothWays) {
  const ScreenLocation square = {0, 0, 0, 100, 0, 0, 0, 100, 0};
  // Opposite directions give the same point, because the hit is where the whole line meets the
  // plane, not just the forward ray.
  EXPECT_TRUE(PointerToScreen(square, {50, 50, 10}, {0, 0, -1}).isApprox(Eigen::Vector2d(0.5, 0.5)));
  EXPECT_TRUE(PointerToScreen(square, {50, 50, 10}, {0, 0, 1}).isApprox(Eigen::Vector2d(0.5, 0.5)));
}

TEST(PointerToScreen, FindsTheAimedPointOnTurnedScreens) {
  std::mt19937_64 rng(7);
  for (const ScreenTruth& truth : ReferenceScreens()) {
    // (1.2, -0.1) lies off the screen: coordinates extend beyond 0..1 rather than being clipped.
    for (const auto& [x, y] : {std::pair{0.3, 0.7}, {0.0, 0.0}, {1.2, -0.1}}) {
      const PointingSample ray = AimAt(truth, x, y, PointingNoise{}, rng);
      const Eigen::Vector2d at = PointerToScreen(truth.Location(), ray.tip, ray.direction);
      EXPECT_NEAR(at.x(), x, 1e-12) << truth.name;
      EXPECT_NEAR(at.y(), y, 1e-12) << truth.name;
    }
  }
}

TEST(PointerToScreen, IsNotFiniteWhenNothingCanBeHit) {
  const ScreenLocation square = {0, 0, 0, 100, 0, 0, 0, 100, 0};
  // A direction lying within the screen plane never meets it.
  const Eigen::Vector2d alongPlane = PointerToScreen(square, {50, 50, 10}, {1, 0, 0});
  EXPECT_FALSE(alongPlane.allFinite());
  const ScreenLocation flat = {0, 0, 0, 100, 0, 0, 200, 0, 0};  // parallel edges
  EXPECT_FALSE(PointerToScreen(flat, {50, 50, 10}, {0, 0, -1}).allFinite());
  // Only the corner is given, so both edges are zero and there is no plane.
  EXPECT_FALSE(PointerToScreen(ScreenLocation{1, 2, 3}, {0, 0, 0}, {0, 0, -1}).allFinite());
}

TEST(TrimmedCost, IsZeroOnTheTrueScreenAndPositiveElsewhere) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  // Size 400 x 250 placed at (0, 50, -200) gives the corner (-200, 50, -200) written out in the
  // next test, so the placing point is the middle of the edge along u.
  ASSERT_EQ(truth.Location(), DefaultScreenLocation());
  const std::vector<PointingSample> samples = ExactSamples(truth, 3);
  const ScreenLocation at = truth.Location();
  EXPECT_LE(TrimmedCost(samples, at.data()), 1e-20);
  for (int k = 0; k < 9; ++k) {
    ScreenLocation moved = at;
    // Each parameter in turn is moved one unit off the truth.
    moved[k] += 1;
    const double cost = TrimmedCost(samples, moved.data());
    // Moving v along u changes only the length of its turned copy, and that
    // to second order; every other parameter moves the hits to first order.
    EXPECT_GT(cost, k == 6 ? 1e-12 : 1e-7) << "parameter " << k;
  }
}

TEST(TrimmedCost, SumsTheSmallestHalfPlusOneInAscendingOrder) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  const double loc[9] = {-200, 50, -200, 400, 0, 0, 0, 250, 0};
  // Misses of 0.1 .. 0.5 in x: residuals 0.01 .. 0.25, in shuffled order.
  std::vector<PointingSample> samples;
  for (double miss : {0.3, 0.1, 0.5, 0.2, 0.4}) samples.push_back(MissBy(truth, 0.2 + miss, 0.5, 0.2, 0.5));
  // Five samples keep 5 / 2 + 1 = 3, the three smallest: 0.01 + 0.04 + 0.09.
  EXPECT_NEAR(TrimmedCost(samples, loc), 0.01 + 0.04 + 0.09, 1e-12);

  // An unsolvable sample (direction within the plane) counts as the worst,
  // wherever NaN would land in a sort.
  samples[1].direction = {1, 0, 0};
  ASSERT_FALSE(std::isfinite(SampleResidual(samples, loc, 1)));
  // Sample 1 (miss 0.1) is now infinite, so the next three count: 0.04, 0.09 and 0.16.
  EXPECT_NEAR(TrimmedCost(samples, loc), 0.04 + 0.09 + 0.16, 1e-12);
  samples[3].tip = Eigen::Vector3d::Constant(kNaN);
  ASSERT_EQ(SampleResidual(samples, loc, 3), kInf);
  // Sample 3 (miss 0.2) is infinite too, leaving 0.09, 0.16 and 0.25.
  EXPECT_NEAR(TrimmedCost(samples, loc), 0.09 + 0.16 + 0.25, 1e-12);
  samples[0].direction = Eigen::Vector3d::Constant(kNaN);
  // Three residuals of five are infinite, so the three counted must include one and the sum is
  // infinity.
  EXPECT_EQ(TrimmedCost(samples, loc), kInf);
}

TEST(TrimmedCost, IgnoresSevenArbitrarilyBadSamplesOfSixteen) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  const ScreenLocation at = truth.Location();
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    // Sixteen samples keep 16 / 2 + 1 = 9, so seven outliers all fall in the trimmed part and the
    // cost stays that of exact rays. An eighth NaN sample gets counted and makes the cost
    // infinite.
    EXPECT_LE(TrimmedCost(SyntheticSamples(truth, {}, seed, 7, Outlier::kTipMoved80mm), at.data()), 1e-20);
    EXPECT_LE(TrimmedCost(SyntheticSamples(truth, {}, seed, 7, Outlier::kNotANumber), at.data()), 1e-20);
    EXPECT_EQ(TrimmedCost(SyntheticSamples(truth, {}, seed, 8, Outlier::kNotANumber), at.data()), kInf);
  }
}

TEST(TrimmedCost, SingularCandidatesCostInfinityNeverNaN) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  const std::vector<PointingSample> samples = ExactSamples(truth, 1);
  const ScreenLocation candidates[] = {
      {0, 0, 0, 0, 0, 0, 0, 250, 0},    // u zero
      {0, 0, 0, 400, 0, 0, 800, 0, 0},  // u and v parallel
      {0, 0, 0, 400, 0, 0, 0, 0, 0},    // v zero
  };
  // EXPECT_EQ against infinity also rejects NaN, which compares unequal to everything.
  for (const ScreenLocation& c : candidates) EXPECT_EQ(TrimmedCost(samples, c.data()), kInf);
}

class ExactRays : public ::testing::TestWithParam<int> {};

TEST_P(ExactRays, FitEveryCornerWithinFiveHundredthsOfAMillimetre) {
  const ScreenTruth truth = ReferenceScreens()[GetParam()];
  double worst = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const std::vector<PointingSample> samples = ExactSamples(truth, seed);
    const ScreenLocation at = truth.Location();
    // Guards the sample set itself: the true location must already cost zero for these rays.
    ASSERT_LE(TrimmedCost(samples, at.data()), 1e-20) << "seed " << seed;
    const ScreenFit fit = FitScreenLocation(samples);
    ASSERT_TRUE(fit.ok()) << "seed " << seed << " status " << static_cast<int>(fit.status);
    EXPECT_LE(fit.cost, 1e-10) << "seed " << seed;
    EXPECT_LE(TrimmedCost(samples, fit.location.data()), 1e-10) << "seed " << seed;
    const double corner = WorstCornerError(truth, fit.location);
    EXPECT_LT(corner, 0.05) << "seed " << seed;
    worst = std::max(worst, corner);
    // The edges come out perpendicular.
    EXPECT_NEAR(fit.location[3] * fit.location[6] + fit.location[4] * fit.location[7] +
                    fit.location[5] * fit.location[8],
                0, 1e-9);
  }
  // Printed only, to show the margin under the 0.05 bound.
  std::cout << truth.name << ": worst corner over 30 seeds " << worst << " mm\n";
}

// One instance for each of the five reference screens, each named after its screen.
INSTANTIATE_TEST_SUITE_P(ReferenceScreens, ExactRays, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return ReferenceScreens()[info.param].name;
                         });

// Exact rays over a spread of screens (steep tilts, screens close to the
// device, rolls): a location of zero cost exists, so every fit must end there.
TEST(GroundTruth, ExactRaysEndAtTheScreenWhateverItsPose) {
  double worst = 0, worstFirstRun = 0;
  int sets = 0, firstRunMisses = 0;
  for (const ScreenTruth& truth : GroundTruthScreens(41)) {
    for (int k = 0; k < 2; ++k) {
      // Two sets per screen with odd seeds 1, 3, 5 and so on, since the seed is taken before sets
      // is incremented.
      const std::uint64_t seed = 2 * sets + 1;
      ++sets;
      const std::vector<PointingSample> samples = ExactSamples(truth, seed);
      const ScreenFit fit = FitScreenLocation(samples);
      ASSERT_TRUE(fit.ok()) << truth.name << ", seed " << seed << ", status " << static_cast<int>(fit.status);
      const double corner = WorstCornerError(truth, fit.location);
      EXPECT_LT(corner, 0.05) << truth.name << ", seed " << seed << ", cost " << fit.cost;
      worst = std::max(worst, corner);

      // The start-simplex-only run is not asserted; its misses are only counted, to show what the
      // rest of the search adds.
      const ScreenFit first = FitScreenLocation(samples, ScreenFitSearch::kStartSimplexOnly);
      const double firstCorner = first.ok() ? WorstCornerError(truth, first.location) : kInf;
      // Written as a negated less-than, so a NaN error counts as a miss just like a failed run's
      // infinity.
      firstRunMisses += !(firstCorner < 0.05);
      worstFirstRun = std::max(worstFirstRun, firstCorner);
    }
  }
  std::cout << sets << " exact sets: worst corner " << worst << " mm; the first run alone misses by 0.05 mm or more in "
            << firstRunMisses << " (worst " << worstFirstRun << " mm)\n";
}

TEST(GroundTruth, ASteepScreenCloseToTheDeviceIsFoundWhereOneRunStalls) {
  // 340 x 220 mm, its bottom edge 200 mm in front of the device and 40 mm
  // above it, tilted back by 60 degrees and rolled by -8. For these rays one
  // run from the fixed start ends some 25 to 35 mm off with a small cost that
  // passes for a good fit.
  const ScreenTruth truth = MakeScreen("steep", 340, 220, {0, 40, -200}, 60, 0, -8);
  for (std::uint64_t seed : {97, 207, 276}) {
    const std::vector<PointingSample> samples = ExactSamples(truth, seed);
    const ScreenFit first = FitScreenLocation(samples, ScreenFitSearch::kStartSimplexOnly);
    ASSERT_TRUE(first.ok()) << "seed " << seed;
    // This single run still reports ok() while ending more than 10 off, so ok() alone does not
    // show the stall.
    EXPECT_GT(WorstCornerError(truth, first.location), 10) << "seed " << seed;
    EXPECT_GT(first.cost, 1e-6) << "seed " << seed;

    const ScreenFit fit = FitScreenLocation(samples);
    ASSERT_TRUE(fit.ok()) << "seed " << seed;
    EXPECT_LT(fit.cost, 1e-18) << "seed " << seed;
    EXPECT_LT(WorstCornerError(truth, fit.location), 0.05) << "seed " << seed;
  }
}

// Noisy pointing over the same spread, each set fitted with one run from the
// fixed start and with the whole search. The search never ends higher, leaves
// the first run's result untouched where nothing lower exists, and lands no
// further from the true screen.
TEST(GroundTruth, NoisyPointingEndsNoWorseThanOneRunAlone) {
  std::vector<double> firstCorner, fullCorner, firstPointing, fullPointing;
  int unchanged = 0, sets = 0;
  for (const ScreenTruth& truth : GroundTruthScreens(43)) {
    // Seeds 3, 6, 9 and so on, because sets is incremented first.
    const std::uint64_t seed = 3 * ++sets;
    // 1 mm aim, 0.5 degree direction and 0.5 mm tip noise, as in the default-screen statistics
    // test.
    const std::vector<PointingSample> samples = SyntheticSamples(truth, {1.0, 0.5, 0.5}, seed);
    const ScreenFit first = FitScreenLocation(samples, ScreenFitSearch::kStartSimplexOnly);
    const ScreenFit full = FitScreenLocation(samples);
    ASSERT_TRUE(full.ok()) << truth.name << ", seed " << seed << ", status " << static_cast<int>(full.status);
    EXPECT_LE(full.cost, first.cost) << truth.name << ", seed " << seed;
    // Unless the search lowered the cost by more than 1e-12, it must return the first run's
    // location exactly.
    if (!(full.cost < first.cost - 1e-12)) {
      EXPECT_EQ(full.location, first.location) << truth.name << ", seed " << seed;
      ++unchanged;
    }
    // Both generators share the seed, so both pointing errors are measured with identical rays.
    std::mt19937_64 firstRays(seed), fullRays(seed);
    // A failed first run counts as infinitely far, which only makes the whole-search quantiles
    // compare better.
    firstCorner.push_back(first.ok() ? WorstCornerError(truth, first.location) : kInf);
    fullCorner.push_back(WorstCornerError(truth, full.location));
    firstPointing.push_back(first.ok() ? CentrePointingError(truth, first.location, firstRays) : kInf);
    fullPointing.push_back(CentrePointingError(truth, full.location, fullRays));
  }
  std::cout << sets << " noisy sets, one run / whole search: worst corner median " << Quantile(firstCorner, 0.5)
            << " / " << Quantile(fullCorner, 0.5) << " mm, p90 " << Quantile(firstCorner, 0.9) << " / "
            << Quantile(fullCorner, 0.9) << " mm; centre pointing median " << Quantile(firstPointing, 0.5) << " / "
            << Quantile(fullPointing, 0.5) << " mm, p90 " << Quantile(firstPointing, 0.9) << " / "
            << Quantile(fullPointing, 0.9) << " mm; first run's result kept in " << unchanged << "\n";
  EXPECT_GT(unchanged, 0);
  EXPECT_LE(Quantile(fullCorner, 0.5), Quantile(firstCorner, 0.5));
  EXPECT_LE(Quantile(fullCorner, 0.9), Quantile(firstCorner, 0.9));
  EXPECT_LE(Quantile(fullPointing, 0.5), Quantile(firstPointing, 0.5));
  EXPECT_LE(Quantile(fullPointing, 0.9), Quantile(firstPointing, 0.9));
}

TEST(ScreenFitRobustness, ToleratesOutliersUpToTheTrim) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  int accurate = 0;
  const int trials = 20;
  for (std::uint64_t seed = 1; seed <= trials; ++seed) {
    // Unsolvable samples only ever fill the trimmed part: the cost the
    // minimiser sees is that of the nine good samples.
    const ScreenFit broken = FitScreenLocation(SyntheticSamples(truth, {}, seed, 7, Outlier::kNotANumber));
    ASSERT_TRUE(broken.ok()) << "seed " << seed;
    EXPECT_LT(WorstCornerError(truth, broken.location), 0.05) << "seed " << seed;

    // Moved tips make the trimmed cost switch between subsets, which can hold
    // the simplex in a local minimum now and then.
    const ScreenFit moved = FitScreenLocation(SyntheticSamples(truth, {}, seed, 3, Outlier::kTipMoved80mm));
    ASSERT_TRUE(moved.ok()) << "seed " << seed;
    // A bool adds as 0 or 1; at least trials * 9 / 10 = 18 of 20 fits must come within 0.05.
    accurate += WorstCornerError(truth, moved.location) < 0.05;
  }
  std::cout << "three tips moved by 80 mm: " << accurate << " of " << trials << " fits within 0.05 mm\n";
  EXPECT_GE(accurate, trials * 9 / 10);
}

TEST(ScreenFitStatistics, NoisyPointingStaysWithinAFewMillimetresOnScreen) {
  // 1 mm aim, 0.5 degree direction and 0.5 mm tip noise on the default screen.
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  std::vector<double> corner, pointing, fitCost, truthCost;
  std::mt19937_64 rays(11);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const std::vector<PointingSample> samples = SyntheticSamples(truth, {1.0, 0.5, 0.5}, seed);
    const ScreenFit fit = FitScreenLocation(samples);
    ASSERT_TRUE(fit.ok()) << "seed " << seed;
    corner.push_back(WorstCornerError(truth, fit.location));
    pointing.push_back(CentrePointingError(truth, fit.location, rays));
    fitCost.push_back(fit.cost);
    // The true location's cost on the same noisy samples, used only to report how often the fit
    // ends at or below it.
    truthCost.push_back(TrimmedCost(samples, truth.Location().data()));
  }
  int belowTruth = 0;
  for (std::size_t i = 0; i < fitCost.size(); ++i) belowTruth += fitCost[i] <= truthCost[i];
  std::cout << "worst corner median " << Quantile(corner, 0.5) << " mm, p90 " << Quantile(corner, 0.9)
            << " mm; centre pointing median " << Quantile(pointing, 0.5) << " mm, p90 "
            << Quantile(pointing, 0.9) << " mm; fit cost <= truth cost in " << belowTruth << " of "
            << fitCost.size() << "\n";
  // Only the medians are bounded; the p90 values are printed, not checked.
  EXPECT_LT(Quantile(corner, 0.5), 15);
  EXPECT_LE(Quantile(pointing, 0.5), 2);
}

// Ways a recorded sample can fail to aim anywhere.
struct Unaimable {
  const char* name;
  void (*spoil)(PointingSample&);
};
const Unaimable kUnaimable[] = {
    {"zero direction", [](PointingSample& s) { s.direction = Eigen::Vector3d::Zero(); }},
    {"infinite direction", [](PointingSample& s) { s.direction.x() = kInf; }},
    {"NaN direction", [](PointingSample& s) { s.direction.z() = kNaN; }},
    {"infinite tip", [](PointingSample& s) { s.tip.y() = -kInf; }},
    {"NaN tip", [](PointingSample& s) { s.tip.x() = kNaN; }},
    {"NaN target", [](PointingSample& s) { s.targetY = kNaN; }},
};

TEST(SampleResidual, ASampleThatCannotAimIsUnsolvableEverywhere) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  // The truth and the centre of the start simplex, so the residual cannot depend on the candidate.
  const ScreenLocation candidates[] = {truth.Location(), {-150, 100, -100, 300, 0, 0, 0, 200, 0}};
  for (const Unaimable& kind : kUnaimable) {
    std::vector<PointingSample> samples = ExactSamples(truth, 1);
    // Only sample 5 is spoilt; the others stay exact.
    kind.spoil(samples[5]);
    for (const ScreenLocation& at : candidates)
      EXPECT_EQ(SampleResidual(samples, at.data(), 5), kInf) << kind.name;
  }
}

TEST(ScreenFitFailure, SamplesThatCannotAimFillOnlyTheTrimmedPart) {
  const ScreenTruth truth = ReferenceScreens()[2];
  for (const Unaimable& kind : kUnaimable) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      std::vector<PointingSample> samples = ExactSamples(truth, seed);
      // Samples 5k + seed (mod 16) are distinct for k = 0 to 15.
      auto spoilt = [&](int k) -> PointingSample& { return samples[(5 * k + seed) % 16]; };
      // Seven spoilt: the nine counted samples still pin the screen down.
      for (int k = 0; k < 7; ++k) kind.spoil(spoilt(k));
      const ScreenFit seven = FitScreenLocation(samples);
      ASSERT_TRUE(seven.ok()) << kind.name << ", seed " << seed;
      EXPECT_LT(WorstCornerError(truth, seven.location), 0.05) << kind.name << ", seed " << seed;

      // Eight spoilt: every candidate counts one of them, so the cost is
      // infinite everywhere and the fit gives up before any run.
      kind.spoil(spoilt(7));
      const ScreenFit eight = FitScreenLocation(samples);
      EXPECT_EQ(eight.status, ScreenFitStatus::kNonFiniteCost) << kind.name << ", seed " << seed;
      EXPECT_EQ(eight.runs, 0) << kind.name;
      EXPECT_EQ(eight.evaluations, 0) << kind.name;
    }
  }
}

TEST(ScreenFitFailure, ACostThatCannotBeFiniteStopsAtOnce) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  std::vector<PointingSample> directionsNaN = ExactSamples(truth, 1);
  // With every sample unsolvable, every counted residual is infinite.
  for (PointingSample& s : directionsNaN) s.direction = Eigen::Vector3d::Constant(kNaN);
  const std::pair<const char*, std::vector<PointingSample>> cases[] = {
      {"eight NaN samples", SyntheticSamples(truth, {}, 1, 8, Outlier::kNotANumber)},
      {"every direction NaN", directionsNaN},
  };
  // Both search modes must stop before the minimiser evaluates anything, so passes and evaluations
  // stay 0.
  for (const ScreenFitSearch search : {ScreenFitSearch::kStartSimplexOnly, ScreenFitSearch::kToTheMinimum}) {
    for (const auto& [name, samples] : cases) {
      const ScreenFit fit = FitScreenLocation(samples, search);
      EXPECT_FALSE(fit.ok()) << name;
      EXPECT_EQ(fit.status, ScreenFitStatus::kNonFiniteCost) << name;
      EXPECT_EQ(fit.cost, kInf) << name;
      EXPECT_EQ(fit.passes, 0) << name;
      EXPECT_EQ(fit.evaluations, 0) << name;
    }
  }
  // An empty sample list has its own status, apart from a non-finite cost.
  EXPECT_EQ(FitScreenLocation({}).status, ScreenFitStatus::kNoSamples);
}

TEST(ScreenFitFailure, PointingThatLeavesTheScreenUndeterminedIsRefused) {
  const ScreenTruth truth = MakeScreen("default", 400, 250, {0, 50, -200});
  const Eigen::Vector3d apex(0, 150, 100);
  // The single direction shared by every ray in the parallel case.
  const Eigen::Vector3d along = Eigen::Vector3d(0.1, -0.2, -1).normalized();
  std::vector<PointingSample> fan, parallel, same;
  for (double tx : {0.125, 0.375, 0.625, 0.875}) {
    for (double ty : {0.125, 0.375, 0.625, 0.875}) {
      const Eigen::Vector3d p = truth.PointAt(tx, ty);
      // Every tip sits at one apex.
      fan.push_back({apex, (p - apex).normalized(), tx, ty});
      // Each tip sits 40 + 30·tx back along the shared direction from its true hit, so the rays
      // are parallel with staggered tips.
      parallel.push_back({p - (40 + 30 * tx) * along, along, tx, ty});
      // Sixteen copies of one ray aimed at the screen centre.
      same.push_back({apex, (truth.PointAt(0.5, 0.5) - apex).normalized(), 0.5, 0.5});
    }
  }
  const std::pair<const char*, std::vector<PointingSample>> cases[] = {
      {"fan from one point", fan}, {"parallel rays", parallel}, {"sixteen identical", same}};
  for (const auto& [name, samples] : cases) {
    const ScreenFit fit = FitScreenLocation(samples);
    EXPECT_FALSE(fit.ok()) << name;
    EXPECT_EQ(fit.status, ScreenFitStatus::kUndetermined) << name;
    // The minimiser itself ends normally with a near-zero cost: only the
    // determinacy check tells that the result is arbitrary.
    EXPECT_LE(fit.cost, 1e-10) << name;
  }

  // Tips scattered by 1 mm about the same point determine the screen again.
  std::mt19937_64 rng(3);
  std::normal_distribution<double> gauss(0, 1);
  for (PointingSample& s : fan) {
    s.tip += Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng));
    // Directions are recomputed from the moved tips, so the rays still hit their targets exactly.
    s.direction = (truth.PointAt(s.targetX, s.targetY) - s.tip).normalized();
  }
  const ScreenFit fit = FitScreenLocation(fan);
  ASSERT_TRUE(fit.ok());
  EXPECT_LT(WorstCornerError(truth, fit.location), 0.05);
}

TEST(FitDeterminacy, AgreesWithFiniteDifferences) {
  // The analytic Jacobian against central differences of the (a, b) of the
  // counted samples, compared through the singular-value ratio it yields.
  const ScreenTruth truth = ReferenceScreens()[3];
  const std::vector<PointingSample> samples = SyntheticSamples(truth, {1.0, 0.5, 0.5}, 4);
  const ScreenLocation at = FitScreenLocation(samples).location;

  // Solves tip - corner = t·direction + a·u + b·w by LU and returns (a, b). Here w is the part of
  // v perpendicular to u, scaled to |v|.
  auto ab = [&](const ScreenLocation& p, const PointingSample& s) {
    const Eigen::Vector3d u(p[3], p[4], p[5]), v(p[6], p[7], p[8]);
    Eigen::Matrix3d m;
    m << s.direction, u, v.norm() * u.cross(v).cross(u).normalized();
    const Eigen::Vector3d x = m.partialPivLu().solve(s.tip - Eigen::Vector3d(p[0], p[1], p[2]));
    return Eigen::Vector2d(x[1], x[2]);
  };
  std::vector<std::pair<double, std::size_t>> ranked;
  // Residuals at the fit, sorted ascending; the first nine are the samples the trimmed cost
  // counts.
  for (std::size_t i = 0; i < samples.size(); ++i) ranked.push_back({SampleResidual(samples, at.data(), i), i});
  std::sort(ranked.begin(), ranked.end());
  // Two screen coordinates for each of the nine counted samples, against nine parameters.
  Eigen::MatrixXd jacobian(18, 9);
  const double h = 1e-3;
  for (int k = 0; k < 9; ++k) {
    ScreenLocation plus = at, minus = at;
    plus[k] += h;
    minus[k] -= h;
    for (int i = 0; i < 9; ++i) {
      const PointingSample& s = samples[ranked[i].second];
      // A central difference with step 1e-3 in parameter k.
      jacobian.block<2, 1>(2 * i, k) = (ab(plus, s) - ab(minus, s)) / (2 * h);
    }
  }
  const Eigen::VectorXd singular = Eigen::JacobiSVD<Eigen::MatrixXd>(jacobian).singularValues();
  // The second smallest of the nine singular values over the largest, within a relative 1e-6. The
  // smallest is left out because w ignores v's component along u, so that direction barely moves
  // any hit.
  EXPECT_NEAR(FitDeterminacy(samples, at), singular[7] / singular[0], 1e-6 * singular[7] / singular[0]);
}

}  // namespace
