/*
 * Checks the quadratic curve helpers, with the curve read as a t² + b t + c, against hand-worked
 * values, 500 seeded random curves, and straight or uniform motion.
 */
#include "locator/utils/QuadraticCurve.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <random>

namespace {

using V = Eigen::Vector3d;

::testing::AssertionResult Near(const V& actual, const V& expected, double tolerance) {
  // Euclidean distance, so the tolerance bounds the whole vector error.
  if ((actual - expected).norm() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.transpose() << ") is not within "
                                       << tolerance << " of (" << expected.transpose() << ")";
}

TEST(QuadraticCurve, PointDerivativeAndTangent) {
  const V a(1, 0, 0), b(0, 2, 0), c(0, 0, 3);
  // a·4 + b·2 + c = (4,0,0) + (0,4,0) + (0,0,3).
  EXPECT_EQ(QuadraticPoint(a, b, c, 2.0), V(4, 4, 3));
  EXPECT_EQ(QuadraticPoint(a, b, c, 0.0), c);
  // 2a·t + b = (4,0,0) + (0,2,0); its length is √20, hence the tangent's divisor.
  EXPECT_EQ(QuadraticDerivative(a, b, c, 2.0), V(4, 2, 0));
  const V nan = V::Constant(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(QuadraticDerivative(a, b, nan, 2.0), V(4, 2, 0)) << "c is not read";
  EXPECT_TRUE(Near(QuadraticTangent(a, b, c, 2.0), V(4, 2, 0) / std::sqrt(20.0), 1e-15));
  // Standing still: the zero vector, not NaN.
  EXPECT_EQ(QuadraticTangent(a, V(-2, 0, 0), c, 1.0), V(0, 0, 0));
}

TEST(QuadraticFrame, ParabolaAtItsVertex) {
  // r(t) = (t, t^2, 0): at t = 0 heading along x, bending towards +y.
  V t, n, b;
  QuadraticFrame(V(0, 1, 0), V(1, 0, 0), V(0, 0, 0), 0.0, t, n, b);
  EXPECT_TRUE(Near(t, V(1, 0, 0), 1e-15));
  EXPECT_TRUE(Near(n, V(0, 1, 0), 1e-15));
  EXPECT_TRUE(Near(b, V(0, 0, 1), 1e-15));

  // The expected matrix has binormal, normal and tangent as its first three columns: (0,0,1),
  // (0,1,0), (1,0,0).
  const Eigen::Matrix4d m = QuadraticFrameMatrix4(V(0, 1, 0), V(1, 0, 0), V(0, 0, 0), 0.0);
  Eigen::Matrix4d expected;
  expected << 0, 0, 1, 0,
              0, 1, 0, 0,
              1, 0, 0, 0,
              0, 0, 0, 1;
  EXPECT_TRUE(m.isApprox(expected, 1e-15)) << m;
}

TEST(QuadraticFrame, RightHandedOrthonormalWhereverTheCurveBends) {
  // Fixed seed, so the 500 curves are the same on every run.
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int i = 0; i < 500; ++i) {
    const V a(u(gen), u(gen), u(gen)), b(u(gen), u(gen), u(gen)), c(u(gen), u(gen), u(gen));
    const double at = u(gen);
    V t, n, bn;
    QuadraticFrame(a, b, c, at, t, n, bn);
    Eigen::Matrix3d frame;
    frame << t, n, bn;
    ASSERT_TRUE((frame.transpose() * frame).isIdentity(1e-12)) << i;
    ASSERT_NEAR(frame.determinant(), 1.0, 1e-12) << i;
    ASSERT_TRUE(Near(bn, t.cross(n), 1e-15)) << i;
    // The second derivative is 2a, so a normal with a positive dot product against it points into
    // the bend.
    EXPECT_GT(n.dot(2.0 * a), 0.0) << "the normal points into the bend, " << i;
    ASSERT_TRUE(Near(t, QuadraticTangent(a, b, c, at), 1e-15)) << i;
  }
}

TEST(QuadraticFrame, StraightMotionGivesZeroNormalAndBinormal) {
  V t, n, b;
  // Velocity 2a·1 + b = (5,0,0) is parallel to the acceleration (4,0,0), so nothing bends.
  QuadraticFrame(V(2, 0, 0), V(1, 0, 0), V(5, 5, 5), 1.0, t, n, b);
  EXPECT_TRUE(Near(t, V(1, 0, 0), 1e-15));
  EXPECT_EQ(n, V(0, 0, 0));
  EXPECT_EQ(b, V(0, 0, 0));
}

TEST(QuadraticExtrapolate, ExactForUniformMotion) {
  const V p(1, -2, 3), v(0.5, 2, -1);
  const auto at = [&](double time) -> V { return p + time * v; };
  struct Case {
    double t0, t1, t2, dt;
  } cases[] = {{3, 2, 1, 1}, {3, 2.5, 0.5, 4}, {-1, -2, -4, 0.25}, {10, 9, 8, 0}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(QuadraticExtrapolate(at(c.t0), at(c.t1), at(c.t2), c.t0, c.t1, c.t2, c.dt),
                     at(c.t0 + c.dt), 1e-12))
        << c.t0 << ", " << c.t1 << ", " << c.t2 << ", " << c.dt;
  }
  // Under constant acceleration (x = t^2) the last interval's mean velocity
  // lags by half an interval: 4 + 3 + 1 instead of 9.
  EXPECT_TRUE(Near(QuadraticExtrapolate(V(4, 0, 0), V(1, 0, 0), V(0, 0, 0), 2, 1, 0, 1),
                   V(8, 0, 0), 1e-15));
}

}  // namespace
