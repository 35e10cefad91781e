// Judging a stored location against the ground truth: corner errors and the
// on-screen pointing error of the locator's test mode; the median that the
// pointing error and the test mode's figures take.

#include "tools/simulated_user/FitQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Eigen::Vector3d;
using Vorn::Tools::FitQuality;
using Vorn::Tools::GroundTruthScreen;
using Vorn::Tools::JudgeLocation;
using Vorn::Tools::Median;

ScreenLocation Moved(const GroundTruthScreen& truth, const Vector3d& corner, double widthScale = 1) {
  const Vector3d o = truth.Corner() + corner;
  const Vector3d u = widthScale * truth.Horizontal();
  const Vector3d v = truth.Vertical();
  return {o.x(), o.y(), o.z(), u.x(), u.y(), u.z(), v.x(), v.y(), v.z()};
}

TEST(FitQuality, MeasuresHowFarAStoredLocationIsFromTheTruth) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(1280, 1024);
  const double width = truth.Horizontal().norm();
  const Vector3d along = truth.Horizontal().normalized();
  struct Case {
    const char* name;
    ScreenLocation stored;
    std::array<double, 4> corners;
    double pointingMedian, pointingMax;
  };
  // Moved 5 mm off the plane: rays straight on still land true, those 30
  // degrees off land 5 tan 30 mm away.
  const double offPlane = 5 * std::tan(M_PI / 6);
  // 1 % too wide: a point at x shows at x / 1.01.
  const auto wide = [&](double x) { return width * x * (1 - 1 / 1.01); };
  const Case cases[] = {
      {"exact", truth.Location(), {0, 0, 0, 0}, 0, 0},
      {"3 mm along the bottom edge", Moved(truth, 3 * along), {3, 3, 3, 3}, 3, 3},
      {"5 mm off the plane", Moved(truth, 5 * truth.Normal()), {5, 5, 5, 5}, offPlane, offPlane},
      {"1 % too wide", Moved(truth, Vector3d::Zero(), 1.01), {0, width / 100, 0, width / 100},
       wide(0.5), wide(0.9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FitQuality quality = JudgeLocation(c.stored, truth);
    ASSERT_TRUE(quality.usable);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(quality.cornerErrorsMm[i], c.corners[i], 1e-9) << i;
    EXPECT_NEAR(quality.cornerErrorMm, *std::max_element(c.corners.begin(), c.corners.end()), 1e-9);
    EXPECT_NEAR(quality.pointingErrorMedianMm, c.pointingMedian, 1e-9);
    EXPECT_NEAR(quality.pointingErrorMaxMm, c.pointingMax, 1e-9);
  }
}

TEST(FitQuality, ALocationThatIsNoScreenIsUnusable) {
  const GroundTruthScreen truth = GroundTruthScreen::Typical(800, 600);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ScreenLocation bad[] = {{}, {0, 0, 0, 100, 0, 0, 0, 100},
                                {0, 0, 0, 0, 0, 0, 0, 0, 0},  // what reset mode stores for screens but 0
                                {0, 0, nan, 100, 0, 0, 0, 100, 0}};
  for (const ScreenLocation& stored : bad) {
    const FitQuality quality = JudgeLocation(stored, truth);
    EXPECT_FALSE(quality.usable);
    EXPECT_TRUE(std::isinf(quality.cornerErrorMm));
    EXPECT_TRUE(std::isinf(quality.pointingErrorMedianMm));
  }
}

TEST(FitQuality, MedianTakesTheMiddleValueOrTheMeanOfTheTwoMiddleOnes) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {
      {{7}, 7},
      {{3, 1, 2}, 2},
      {{5, 1, 4, 2, 3}, 3},
      {{4, 1, 3, 2}, 2.5},
      {{30.1, 0.5, 19.495, 14.009}, 16.752},  // four test points: not the upper middle 19.495
      {{2, 2}, 2},
      // A ray shown nowhere has an infinite error, the largest of all.
      {{1, inf, 2}, 2},
      {{1, inf, 2, inf}, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    const double median = Median(c.values);
    if (std::isinf(c.median)) EXPECT_EQ(median, c.median);
    else EXPECT_NEAR(median, c.median, 1e-12);
  }
  EXPECT_TRUE(std::isnan(Median({})));
}

}  // namespace
