/*
 * Checks the statistics and sampling helpers from Statistics.h: normal quantile, distribution and
 * density, the rand-based Gaussian generator, circle and disk sample transforms, radical inverses,
 * and least-squares circle and polynomial fits. Where hand values are hard to get, results are
 * compared with records read by LoadReferenceValues, with tolerances scaled to the expected value
 * by Scaled. Edge cases pin the results for out-of-range probabilities, bases below two, too few
 * points and rank-deficient fits, and that failing calls leave their outputs untouched.
 */
#include "locator/utils/Statistics.h"

#include "tests/locator/utils/ReferenceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Absolute tolerance for values up to 1 in magnitude, relative above that: 1e-9 at a value of 250
// allows 2.5e-7.
double Scaled(double tolerance, double value) {
  return tolerance * std::max(1.0, std::fabs(value));
}

// --- normal distribution ----------------------------------------------------

TEST(InverseNormalCdf, MatchesReferenceQuantilesInEveryRegion) {
  const auto records = LoadReferenceValues("inverse_normal_cdf");
  // An empty or short record list fails here with a message instead of the loop passing on
  // nothing.
  ASSERT_GE(records.size(), 20u) << "reference_values.txt missing or incomplete";
  for (const auto& r : records) {
    const double p = r.numbers[0];
    const double expected = r.numbers[1];
    // The approximation's relative error is about 1.15e-9.
    EXPECT_NEAR(InverseNormalCdf(p), expected, Scaled(1.5e-9, expected)) << "p = " << p;
  }
}

TEST(InverseNormalCdf, LimitsAndCentre) {
  EXPECT_EQ(InverseNormalCdf(0.5), 0.0);
  // Probabilities at or outside 0 and 1 give the largest finite double with the tail's sign, not
  // infinity.
  EXPECT_EQ(InverseNormalCdf(0.0), -DBL_MAX);
  EXPECT_EQ(InverseNormalCdf(-0.25), -DBL_MAX);
  EXPECT_EQ(InverseNormalCdf(1.0), DBL_MAX);
  EXPECT_EQ(InverseNormalCdf(7.0), DBL_MAX);
  // NaN must come through as NaN rather than being clamped.
  EXPECT_TRUE(std::isnan(InverseNormalCdf(std::numeric_limits<double>::quiet_NaN())));
  // The smallest positive double still lies in the lower tail formula.
  EXPECT_TRUE(std::isfinite(InverseNormalCdf(std::numeric_limits<double>::denorm_min())));
}

TEST(NormalCdf, WithinTheApproximationErrorOfTheExactFunction) {
  const auto records = LoadReferenceValues("normal_cdf");
  ASSERT_GE(records.size(), 100u);
  for (const auto& r : records) {
    // Each record holds x, mean, standard deviation and the expected probability.
    EXPECT_NEAR(NormalCdf(r.numbers[0], r.numbers[1], r.numbers[2]), r.numbers[3], 7.5e-8)
        << "x = " << r.numbers[0] << ", mean " << r.numbers[1] << ", sd " << r.numbers[2];
  }
}

TEST(NormalCdf, IsThePublishedApproximationNotTheLibraryErf) {
  // These points sit where the approximation is off by 5e-8 or more, so a
  // switch to std::erf (or to another divisor) shows.
  const auto records = LoadReferenceValues("normal_cdf_as");
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) {
    const double x = r.numbers[0];
    EXPECT_NEAR(NormalCdf(x, r.numbers[1], r.numbers[2]), r.numbers[3], 1e-15) << "x = " << x;
    // Each reference point must itself lie more than 5e-8 from the exact value, so the records can
    // tell the two functions apart.
    EXPECT_GT(std::fabs(r.numbers[3] - 0.5 * std::erfc(-x / std::sqrt(2.0))), 5e-8) << "x = " << x;
  }
  // The approximation's erf(0) is 1e-9, not 0.
  EXPECT_NEAR(NormalCdf(3.0, 3.0, 2.0), 0.5, 1e-9);
  EXPECT_LT(NormalCdf(-1.0, 0.0, 1.0), 0.5);
  // The two tails still sum to 1 within 1e-15, even though the centre is off by 1e-9.
  EXPECT_NEAR(NormalCdf(-1.0, 0.0, 1.0) + NormalCdf(1.0, 0.0, 1.0), 1.0, 1e-15);
}

TEST(NormalDensity, HandValues) {
  const double peak = 0.3989422804014327;  // 1 / sqrt(2 pi)
  EXPECT_DOUBLE_EQ(StandardNormalPdf(0.0), peak);
  EXPECT_DOUBLE_EQ(StandardNormalPdf(1.0), 0.24197072451914337);
  EXPECT_DOUBLE_EQ(StandardNormalPdf(-1.0), 0.24197072451914337);
  EXPECT_DOUBLE_EQ(NormalPdf(3.0, 3.0, 2.0), peak / 2.0);
  EXPECT_DOUBLE_EQ(NormalPdf(5.0, 3.0, 2.0), 0.24197072451914337 / 2.0);
  // At x = 50 the exponential underflows to exactly zero.
  EXPECT_EQ(StandardNormalPdf(50.0), 0.0);
}

// --- random numbers and sampling --------------------------------------------

TEST(GaussianRandom, UsesTwoSuccessiveRandValuesInOrder) {
  std::srand(7);
  const int r1 = std::rand();
  const int r2 = std::rand();
  // Reseeding replays the same two draws for GaussianRandom.
  std::srand(7);
  // Adding 1 keeps u1 above zero, so its logarithm is finite.
  const double u1 = (r1 + 1.0) / 2147483648.0;
  const double u2 = (r2 + 1.0) / 2147483648.0;
  // The first draw sets the radius and the second the angle, so consuming them in the other order
  // would change the value.
  const double expected = 5.0 + 2.0 * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  EXPECT_NEAR(GaussianRandom(5.0, 2.0), expected, 1e-12);
  // Exactly two draws consumed.
  const int r3 = std::rand();
  std::srand(7);
  std::rand();
  std::rand();
  EXPECT_EQ(std::rand(), r3);
}

TEST(GaussianRandom, SampleMomentsMatch) {
  std::srand(1);
  constexpr int kDraws = 200000;
  double sum = 0.0, sum_sq = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double v = GaussianRandom(5.0, 2.0);
    ASSERT_TRUE(std::isfinite(v)) << "draw " << i;
    sum += v;
    sum_sq += v * v;
  }
  const double mean = sum / kDraws;
  // Population standard deviation from the running sums.
  const double sd = std::sqrt(sum_sq / kDraws - mean * mean);
  EXPECT_NEAR(mean, 5.0, 0.02);
  // With 200000 draws the standard error of the mean is about 2 / 447, roughly 0.0045, so 0.02 is
  // more than four standard errors.
  EXPECT_NEAR(sd, 2.0, 0.02);
}

TEST(CirclePoints, EvenlySpacedFromThePositiveXAxis) {
  float xs[8], ys[8];
  CirclePoints(xs, ys, 2.0f, 8);
  EXPECT_EQ(xs[0], 2.0f);
  EXPECT_EQ(ys[0], 0.0f);
  for (int i = 0; i < 8; ++i) {
    const double angle = i * kPi / 4.0;
    EXPECT_NEAR(xs[i], 2.0 * std::cos(angle), 2e-6) << i;
    EXPECT_NEAR(ys[i], 2.0 * std::sin(angle), 2e-6) << i;
  }
  // Point 2 is a quarter turn, so positive angles run counter-clockwise.
  EXPECT_NEAR(ys[2], 2.0f, 1e-6f);  // a quarter turn, counter-clockwise

  // A zero or negative count must write nothing.
  for (const int count : {0, -1}) {
    float x = 42.0f, y = 42.0f;
    CirclePoints(&x, &y, 2.0f, count);
    EXPECT_EQ(x, 42.0f);
    EXPECT_EQ(y, 42.0f);
  }
}

TEST(RampFalloff, RampThenPowerFalloff) {
  struct Case {
    double a, power, expected;
  } cases[] = {
      {0.0, 3.0, 0.0},          {0.025, 3.0, 0.5},
      {0.0499, 1.0, 0.998},     {0.05, 2.0, 0.9975 * 0.9975},
      {0.5, 3.0, 0.421875},     {1.0, 2.0, 0.0},
      {0.3, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(RampFalloff(c.a, c.power), c.expected, 1e-12) << "a = " << c.a;
  }
}

TEST(InPlaceTransforms, BoxMullerAndUniformDisk) {
  struct Case {
    double u1, u2, x, y;
  } box_muller[] = {
      {1.0, 0.3, 0.0, 0.0},                      // r = 0
      {std::exp(-0.5), 0.0, 1.0, 0.0},           // r = 1
      {std::exp(-2.0), 0.25, 0.0, 2.0},          // r = 2, quarter turn
      {std::exp(-0.5), 0.5, -1.0, 0.0},
  };
  for (const auto& c : box_muller) {
    double u1 = c.u1, u2 = c.u2;
    BoxMullerInPlace(u1, u2);
    EXPECT_NEAR(u1, c.x, 1e-12) << c.u1 << ", " << c.u2;
    EXPECT_NEAR(u2, c.y, 1e-12) << c.u1 << ", " << c.u2;
  }
  const Case disk[] = {
      {0.0, 0.7, 0.0, 0.0}, {1.0, 0.0, 1.0, 0.0}, {0.25, 0.5, -0.5, 0.0}, {0.64, 0.75, 0.0, -0.8}};
  for (const auto& c : disk) {
    double u1 = c.u1, u2 = c.u2;
    UniformDiskInPlace(u1, u2);
    EXPECT_NEAR(u1, c.x, 1e-12) << c.u1 << ", " << c.u2;
    EXPECT_NEAR(u2, c.y, 1e-12) << c.u1 << ", " << c.u2;
  }
}

// --- radical inverses -------------------------------------------------------

TEST(RadicalInverse, HandValues) {
  struct Case {
    int n, base;
    double expected;
  } cases[] = {
      {1, 2, 0.5},        {2, 2, 0.25},       {3, 2, 0.75},      {6, 2, 0.375},
      {5, 3, 7.0 / 9.0},  {10, 10, 0.01},     {123, 10, 0.321},  {0, 2, 0.0},
      {-4, 2, 0.0},       {2147483647, 2, 1.0 - std::ldexp(1.0, -31)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(RadicalInverse(c.n, c.base), c.expected, 1e-15) << c.n << " in base " << c.base;
  }
}

TEST(RadicalInverse, FirstEightInBaseTwoAreExactEighths) {
  const double expected[] = {0.0, 0.5, 0.25, 0.75, 0.125, 0.625, 0.375, 0.875};
  // Exact equality, since eighths are exactly representable.
  for (int n = 0; n < 8; ++n) EXPECT_EQ(RadicalInverse(n, 2), expected[n]) << n;
}

TEST(RadicalInverse, EveryBaseMapsItselfToOneOverItsSquare) {
  // n = base is "10" in its own base. For bases such as 49, 98 and 103 the
  // floating-point digit step n * (1 / base) lands just below 1 and truncates
  // to 0, which turned "10" into a single digit worth the whole base.
  for (int base = 2; base <= 1000; ++base) {
    // "10" mirrored is 0.01 in the same base, that is 1 / base^2.
    ASSERT_DOUBLE_EQ(RadicalInverse(base, base), 1.0 / (double(base) * base)) << base;
  }
}

TEST(RadicalInverse, BasesBelowTwoGiveZeroWithoutLooping) {
  for (const int base : {1, 0, -1, -7}) {
    // Bases below two must return 0 rather than loop on digits that never shrink.
    EXPECT_EQ(RadicalInverse(5, base), 0.0) << base;
    EXPECT_EQ(ShiftedRadicalInverse(5, base), 0.0) << base;
    EXPECT_EQ(ShiftedRadicalInverse(0, base), 0.0) << base;
  }
}

TEST(ShiftedRadicalInverse, InfiniteDigitExpansions) {
  // a = 0: digits k mod base, 0.0101..._2 = 1/3 and 0.012012..._3 = 5/26.
  EXPECT_NEAR(ShiftedRadicalInverse(0, 2), 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(ShiftedRadicalInverse(0, 3), 5.0 / 26.0, 1e-15);
  // a = 1 in base 2: digits 1, 1, 0, 1, 0, 1, ... = 1/2 + 1/3.
  EXPECT_NEAR(ShiftedRadicalInverse(1, 2), 5.0 / 6.0, 1e-15);
  // a = 49 is "10" in base 49: its digit 1 adds to the shift 1 of position 1.
  EXPECT_NEAR(ShiftedRadicalInverse(49, 49), ShiftedRadicalInverse(0, 49) + 1.0 / 2401.0, 1e-15);
  for (int base = 2; base <= 300; ++base) {
    const double v = ShiftedRadicalInverse(12345, base);
    // Every base must give a value in [0, 1) for the same a.
    ASSERT_TRUE(v >= 0.0 && v < 1.0) << base;
  }
}

// --- circle fit -------------------------------------------------------------

TEST(FitCircle2D, FourPointsOnACircle) {
  // All four points lie 3 from (1, 2).
  const Eigen::Vector2d points[] = {{4, 2}, {1, 5}, {-2, 2}, {1, -1}};
  Eigen::Vector2d centre(0, 0);
  EXPECT_NEAR(FitCircle2D(points, 4, centre), 3.0, 1e-9);
  EXPECT_NEAR(centre.x(), 1.0, 1e-9);
  EXPECT_NEAR(centre.y(), 2.0, 1e-9);
}

TEST(FitCircle2D, MatchesTheEigenproblemFormOfTheFit) {
  // Reference: the same fit solved as a generalised eigenproblem, on a full
  // noisy circle, a short arc and an arc far from the origin.
  const auto records = LoadReferenceValues("circle");
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    const int n = static_cast<int>(r.numbers[0]);
    std::vector<Eigen::Vector2d> points;
    // Record layout: the count n, then n x, y pairs, then the centre's x and y and the radius.
    for (int i = 0; i < n; ++i) points.emplace_back(r.numbers[1 + 2 * i], r.numbers[2 + 2 * i]);
    const double cx = r.numbers[1 + 2 * n], cy = r.numbers[2 + 2 * n], radius = r.numbers[3 + 2 * n];
    Eigen::Vector2d centre;
    EXPECT_NEAR(FitCircle2D(points.data(), n, centre), radius, Scaled(1e-9, radius)) << n;
    EXPECT_NEAR(centre.x(), cx, Scaled(1e-9, cx)) << n;
    EXPECT_NEAR(centre.y(), cy, Scaled(1e-9, cy)) << n;
  }
}

TEST(FitCircle2D, NoCircleGivesZeroAndLeavesTheCentre) {
  const Eigen::Vector2d one[] = {{3, 4}};
  const Eigen::Vector2d same[] = {{3, 4}, {3, 4}, {3, 4}};
  const Eigen::Vector2d two[] = {{0, 0}, {2, 0}};
  const Eigen::Vector2d line[] = {{0, 0}, {1, 1}, {2, 2}, {5, 5}};
  struct Case {
    const char* what;
    const Eigen::Vector2d* points;
    int count;
  } cases[] = {
      {"no points", one, 0}, {"negative count", one, -3}, {"one point", one, 1},
      {"equal points", same, 3}, {"two points", two, 2}, {"collinear", line, 4},
  };
  for (const auto& c : cases) {
    Eigen::Vector2d centre(-7, -7);
    // Each failure case must return exactly 0 and leave the centre at its sentinel.
    EXPECT_EQ(FitCircle2D(c.points, c.count, centre), 0.0) << c.what;
    EXPECT_EQ(centre, Eigen::Vector2d(-7, -7)) << c.what;
  }
}

// --- polynomial fit ---------------------------------------------------------

TEST(PolynomialFit, RecoversAnExactCubicHighestPowerFirst) {
  std::vector<double> xs, ys;
  for (int i = 0; i < 10; ++i) {
    const double x = -2.0 + 0.5 * i;
    xs.push_back(x);
    // Horner form of 2x^3 - 3x^2 + 0.5x - 7; the coefficients must come back highest power first.
    ys.push_back(((2.0 * x - 3.0) * x + 0.5) * x - 7.0);
  }
  std::vector<double> c;
  PolynomialFit(xs, ys, 3, c);
  ASSERT_EQ(c.size(), 4u);
  const double expected[] = {2.0, -3.0, 0.5, -7.0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], expected[i], 1e-9) << i;
}

TEST(PolynomialFit, MatchesReferenceLeastSquares) {
  const auto records = LoadReferenceValues("polyfit");
  ASSERT_EQ(records.size(), 4u);
  for (const auto& r : records) {
    const int degree = static_cast<int>(r.numbers[0]);
    const auto n = static_cast<std::size_t>(r.numbers[1]);
    // Record layout: degree, n, n x values, n y values, then degree + 1 expected coefficients.
    const std::vector<double> xs(r.numbers.begin() + 2, r.numbers.begin() + 2 + n);
    const std::vector<double> ys(r.numbers.begin() + 2 + n, r.numbers.begin() + 2 + 2 * n);
    std::vector<double> c;
    PolynomialFit(xs, ys, degree, c);
    ASSERT_EQ(c.size(), static_cast<std::size_t>(degree + 1));
    for (int i = 0; i <= degree; ++i) {
      const double expected = r.numbers[2 + 2 * n + i];
      EXPECT_NEAR(c[i], expected, Scaled(1e-9, expected)) << "degree " << degree << ", c" << i;
    }
  }
}

TEST(PolynomialFit, EdgeCases) {
  std::vector<double> c{9.0};
  PolynomialFit({1, 2, 3}, {1, 2, 3}, -1, c);
  // A negative degree empties the output.
  EXPECT_TRUE(c.empty()) << "negative degree";

  PolynomialFit({}, {}, 2, c);
  // No samples still give degree + 1 coefficients, all zero.
  EXPECT_EQ(c, std::vector<double>(3, 0.0)) << "no samples";

  // The extra x without a y is ignored: the line through (0, 1) and (1, 3).
  PolynomialFit({0, 1, 100}, {1, 3}, 1, c);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[0], 2.0, 1e-12);
  EXPECT_NEAR(c[1], 1.0, 1e-12);

  // Degree 0 is the mean.
  PolynomialFit({5, 6, 7, 8}, {1, 2, 4, 9}, 0, c);
  ASSERT_EQ(c.size(), 1u);
  // (1 + 2 + 4 + 9) / 4 = 4.
  EXPECT_NEAR(c[0], 4.0, 1e-12);
}

TEST(PolynomialFit, NonUniqueFitsGiveTheMinimumNormSolution) {
  struct Case {
    const char* what;
    std::vector<double> xs, ys;
    int degree;
    std::vector<double> expected;
  } cases[] = {
      // Only the constant column is non-zero: the mean, nothing else.
      {"all x zero", {0, 0, 0}, {1, 2, 3}, 2, {0, 0, 2}},
      // 2 c0 + c1 = 2 (the mean) with the least c0^2 + c1^2.
      {"all x equal", {2, 2, 2}, {1, 2, 3}, 1, {0.8, 0.4}},
      // c3 = 1 and c0 + c1 + c2 = 2, shared equally.
      {"fewer samples, one at zero", {0, 1}, {1, 3}, 3, {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
      {"one sample", {2}, {5}, 1, {2, 1}},
  };
  for (const auto& c : cases) {
    std::vector<double> coefficients;
    PolynomialFit(c.xs, c.ys, c.degree, coefficients);
    ASSERT_EQ(coefficients.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(coefficients[i], c.expected[i], 1e-12) << c.what << ", c" << i;
    }
  }
}

}  // namespace
