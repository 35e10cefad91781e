/*
 * Checks the rotation helpers from Rotations.h: axis-angle and rotation-vector matrices,
 * recovering a rotation vector from a matrix, rotating one vector onto another, cross-product and
 * basis matrices, and matching a matrix's columns to a reference by cyclic order and sign. Random
 * unit axes come from a seeded RandomUnit, so every run repeats the same draws. Several tests fix
 * sign conventions and column-major storage order, so a change to either shows here.
 */
#include "locator/utils/Rotations.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>

namespace {

using V = Eigen::Vector3d;
using M3 = Eigen::Matrix3d;
constexpr double kPi = 3.14159265358979323846;

::testing::AssertionResult Near(const V& actual, const V& expected, double tolerance) {
  if ((actual - expected).norm() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.transpose() << ") is not within "
                                       << tolerance << " of (" << expected.transpose() << ")";
}

// Orthogonality plus determinant +1 rules out reflections.
bool IsRotation(const M3& m, double tolerance = 1e-12) {
  return (m.transpose() * m).isIdentity(tolerance) &&
         std::fabs(m.determinant() - 1.0) < tolerance;
}

class RandomUnit {
 public:
  explicit RandomUnit(unsigned seed) : gen_(seed) {}
  V operator()() {
    std::normal_distribution<double> n;
    // A normalised triple of independent normal draws is uniformly distributed over directions.
    return V(n(gen_), n(gen_), n(gen_)).normalized();
  }
  // Uses the same generator as the directions, so all draws come from one seeded sequence.
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }

 private:
  std::mt19937 gen_;
};

TEST(AxisAngleMatrix3, QuarterTurnAboutZPinsSignAndStorageOrder) {
  M3 r;
  AxisAngleMatrix3(kPi / 2, V(0, 0, 1), r);
  // A positive angle turns x onto y, counter-clockwise seen from +z.
  EXPECT_TRUE(Near(r * V(1, 0, 0), V(0, 1, 0), 1e-15));
  // Element (row 1, column 0) is at index 1 + 3 * 0; (0, 1) at 0 + 3 * 1.
  EXPECT_NEAR(r.data()[1], 1.0, 1e-15);
  EXPECT_NEAR(r.data()[3], -1.0, 1e-15);
  // Index 8 is (2, 2), the axis entry, which a turn about z leaves at 1.
  EXPECT_NEAR(r.data()[8], 1.0, 1e-15);

  M3 scaled_axis;
  AxisAngleMatrix3(0.7, V(0, 0, 5), scaled_axis);
  M3 unit_axis;
  AxisAngleMatrix3(0.7, V(0, 0, 1), unit_axis);
  EXPECT_TRUE(scaled_axis.isApprox(unit_axis, 1e-15)) << "the axis is normalised";

  M3 none;
  AxisAngleMatrix3(0.7, V(0, 0, 0), none);
  // A zero axis must give the exact identity, hence tolerance 0.
  EXPECT_TRUE(none.isIdentity(0.0)) << "no axis, no turn";
}

TEST(AxisAngleMatrix4, RotationBlockAndHomogeneousRow) {
  RandomUnit unit(1);
  const V k = unit();
  M3 r3;
  AxisAngleMatrix3(1.1, k, r3);
  // This overload takes the axis first and the angle second, the reverse of AxisAngleMatrix3.
  const Eigen::Matrix4d r4 = AxisAngleMatrix4(k, 1.1);
  EXPECT_TRUE((r4.topLeftCorner<3, 3>().isApprox(r3, 1e-14)));
  EXPECT_EQ(r4.row(3), Eigen::RowVector4d(0, 0, 0, 1));
  EXPECT_EQ(r4.col(3), Eigen::Vector4d(0, 0, 0, 1));
  EXPECT_TRUE(Near(r4.topLeftCorner<3, 3>() * k, k, 1e-15)) << "the axis stays put";

  const Eigen::Matrix4d t = TranslationMatrix4(V(1, 2, 3));
  EXPECT_EQ(t * Eigen::Vector4d(4, 5, 6, 1), Eigen::Vector4d(5, 7, 9, 1));
  // In column-major order the translation occupies column 3, at indices 12 to 14.
  EXPECT_EQ(t.data()[12], 1.0);
  EXPECT_EQ(t.data()[13], 2.0);
  EXPECT_EQ(t.data()[14], 3.0);
}

TEST(AxisFromRotationMatrix, RoundTripOverTheAngleRange) {
  RandomUnit unit(2);
  for (int i = 0; i < 2000; ++i) {
    const V k = unit();
    // The range stays clear of 0 and pi, which the next two tests cover separately.
    const double angle = unit.Uniform(0.01, 3.1);
    M3 r;
    AxisAngleMatrix3(angle, k, r);
    // The recovered vector is the angle times the unit axis.
    ASSERT_TRUE(Near(AxisFromRotationMatrix(r), angle * k, 1e-9)) << "angle " << angle;
  }
}

TEST(AxisFromRotationMatrix, IdentityAndTinyRotationsGiveTheirLimit) {
  EXPECT_EQ(AxisFromRotationMatrix(M3::Identity()), V(0, 0, 0));
  RandomUnit unit(3);
  for (const double angle : {1e-12, 1e-9, 1e-7, 1e-5}) {
    for (int i = 0; i < 50; ++i) {
      const V k = unit();
      M3 r;
      AxisAngleMatrix3(angle, k, r);
      const V w = AxisFromRotationMatrix(r);
      ASSERT_TRUE(w.allFinite()) << angle;
      // The tolerance is relative to the angle, so tiny turns must keep their direction and not
      // just come out near zero.
      ASSERT_TRUE(Near(w, angle * k, 1e-3 * angle)) << angle;
    }
  }
}

TEST(AxisFromRotationMatrix, OutsideTheTraceRangeGivesZero) {
  M3 half_turn;
  AxisAngleMatrix3(kPi, V(1, 2, 3), half_turn);
  // A half turn has trace -1, the end of the range a rotation can have, and 2I has trace 6; both
  // must give the zero vector.
  EXPECT_EQ(AxisFromRotationMatrix(half_turn), V(0, 0, 0));
  EXPECT_EQ(AxisFromRotationMatrix(2.0 * M3::Identity()), V(0, 0, 0));
}

TEST(RotationVectorMatrix3, AngleFromLengthCappedBelowPi) {
  M3 expected;
  AxisAngleMatrix3(0.5, V(0, 1, 0), expected);
  EXPECT_TRUE(RotationVectorMatrix3(V(0, 0.5, 0)).isApprox(expected, 1e-15));
  AxisAngleMatrix3(3.141, V(1, 1, 0), expected);
  // (3, 3, 0) has length about 4.24, yet the matrix equals a turn of 3.141 about the same axis.
  EXPECT_TRUE(RotationVectorMatrix3(V(3, 3, 0)).isApprox(expected, 1e-15));
  // A length of 1e-6 must already give the exact identity.
  EXPECT_TRUE(RotationVectorMatrix3(V(1e-6, 0, 0)).isIdentity(0.0));
  EXPECT_TRUE(RotationVectorMatrix3(V(0, 0, 0)).isIdentity(0.0));
}

TEST(RotationBetweenVectors, TurnsOneDirectionOntoTheOther) {
  RandomUnit unit(4);
  for (int i = 0; i < 1000; ++i) {
    // Random lengths between 0.1 and 10 show that only the directions matter.
    const V a = unit() * unit.Uniform(0.1, 10), b = unit() * unit.Uniform(0.1, 10);
    M3 r;
    RotationBetweenVectors(a, b, r);
    ASSERT_TRUE(IsRotation(r)) << i;
    ASSERT_TRUE(Near(r * a.normalized(), b.normalized(), 1e-12)) << i;
    // r leaves a x b in place, so that is the rotation axis.
    ASSERT_TRUE(Near(r * a.cross(b), a.cross(b), 1e-9)) << "the axis is a x b, " << i;
  }
  struct Case {
    const char* what;
    V a, b;
  } identity[] = {
      {"opposite", V(1, 2, 3), V(-2, -4, -6)},
      {"parallel", V(1, 2, 3), V(3, 6, 9)},
      {"zero", V(0, 0, 0), V(1, 0, 0)},
  };
  for (const auto& c : identity) {
    M3 r = M3::Zero();
    RotationBetweenVectors(c.a, c.b, r);
    // Opposite vectors also give the identity, not a half turn.
    EXPECT_TRUE(r.isIdentity(0.0)) << c.what;
  }
}

TEST(CrossProductMatrix, ActsAsTheCrossProduct) {
  RandomUnit unit(5);
  for (int i = 0; i < 100; ++i) {
    const V v = unit() * 3.0, w = unit();
    M3 m;
    CrossProductMatrix(v, m);
    ASSERT_TRUE(Near(m * w, v.cross(w), 1e-15));
    // The returning overload and the output-argument overload must agree exactly.
    ASSERT_EQ(CrossProductMatrix(v), m);
  }
  M3 expected;
  expected << 0, -3, 2,
              3, 0, -1,
              -2, 1, 0;
  EXPECT_EQ(CrossProductMatrix(V(1, 2, 3)), expected);
}

TEST(BasisFromDirection, TakesTheDirectionOntoZ) {
  M3 expected;
  expected << 0, 1, 0,
              0, 0, -1,
              1, 0, 0;
  // For v = x the rows are y, y x x = -z and x.
  EXPECT_TRUE(BasisFromDirection(V(1, 0, 0)).isApprox(expected, 1e-15));

  RandomUnit unit(6);
  for (int i = 0; i < 500; ++i) {
    const V v = unit();
    const M3 b = BasisFromDirection(v);
    ASSERT_TRUE((b * b.transpose()).isIdentity(1e-12)) << i;
    ASSERT_TRUE(Near(b * v, V(0, 0, 1), 1e-12)) << i;
    // Rows s, s x v, v: a reflection, by construction.
    ASSERT_NEAR(b.determinant(), -1.0, 1e-12) << i;
  }
  // Along z the first row falls back to x, keeping all three properties.
  for (const V& v : {V(0, 0, 1), V(0, 0, -1)}) {
    const M3 b = BasisFromDirection(v);
    EXPECT_TRUE(b.allFinite());
    EXPECT_TRUE((b * b.transpose()).isIdentity(1e-15)) << v.transpose();
    EXPECT_TRUE(Near(b * v, V(0, 0, 1), 1e-15)) << v.transpose();
    EXPECT_NEAR(b.determinant(), -1.0, 1e-15) << v.transpose();
    EXPECT_EQ(b.row(0), Eigen::RowVector3d(1, 0, 0));
  }
}

TEST(ClosestAxisPermutation, RecoversCyclicallyShiftedSignFlippedAxes) {
  RandomUnit unit(7);
  M3 r;
  AxisAngleMatrix3(0.9, unit(), r);
  // The cases below build matrices from these columns in shifted order and with some signs
  // flipped.
  const V c0 = r.col(0), c1 = r.col(1), c2 = r.col(2);
  struct Case {
    const char* what;
    M3 m;
    V components_out;  // from components (1, 2, 3)
  } cases[] = {
      {"in place, one flipped", (M3() << -c0, c1, c2).finished(), V(1, 2, 3)},
      {"second order", (M3() << -c2, c0, c1).finished(), V(2, 3, 1)},
      {"third order", (M3() << c1, -c2, c0).finished(), V(3, 1, 2)},
      {"third order, all flipped", (M3() << -c1, -c2, -c0).finished(), V(3, 1, 2)},
  };
  for (const auto& c : cases) {
    M3 result;
    ClosestAxisPermutation(r, c.m, result);
    EXPECT_TRUE(result.isApprox(r, 1e-15)) << c.what;
    V components(1, 2, 3);
    M3 result2;
    // The components vector is reordered the same way as the columns, starting from (1, 2, 3).
    ClosestAxisPermutation(r, c.m, result2, components);
    EXPECT_EQ(result2, result) << c.what;
    EXPECT_EQ(components, c.components_out) << c.what;
  }
  // Output may alias the input.
  M3 m = (M3() << c1, c2, c0).finished();
  // Output may be the same matrix as the input.
  ClosestAxisPermutation(r, m, m);
  EXPECT_TRUE(m.isApprox(r, 1e-15));
}

TEST(ClosestAxisPermutation, TiesGoToTheLaterOrder) {
  const M3 reference = M3::Identity();
  // All three orders score 3: the third wins.
  M3 all_tied;
  all_tied << 1, -1, 1,
              1, 1, -1,
              -1, 1, 1;
  // First and second score 3, third 0: the second wins.
  M3 two_tied;
  two_tied << 1, 1, 0,
              0, 1, 1,
              1, 0, 1;
  struct Case {
    const char* what;
    M3 m;
    int order;
  } cases[] = {{"three-way tie", all_tied, 2}, {"first and second tied", two_tied, 1}};
  for (const auto& c : cases) {
    M3 expected;
    // Expected result takes column (j + order) mod 3, the cyclic shift the winning order stands
    // for.
    for (int j = 0; j < 3; ++j) expected.col(j) = c.m.col((j + c.order) % 3);
    M3 result;
    ClosestAxisPermutation(reference, c.m, result);
    EXPECT_EQ(result, expected) << c.what;
  }
}

}  // namespace
