/*
 * Checks the ray, line, plane, circle and angle helpers from RayGeometry.h against hand-worked
 * cases and seeded random properties. The ray tests share one contract: each call takes a running
 * best distance by reference, lowers it only for a hit strictly nearer than it, and otherwise
 * returns false with best untouched, so successive calls on several objects keep the nearest.
 * Table-driven ray cases run through ExpectOutcome. Degenerate inputs to the line, circle and
 * plane helpers must return false and leave their outputs at sentinel values such as 9.
 */
#include "locator/utils/RayGeometry.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using V = Eigen::Vector3d;
// Starting best at infinity means no hit is known yet, so any hit in front of the origin is
// accepted.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

::testing::AssertionResult Near(const V& actual, const V& expected, double tolerance) {
  // Compares the length of the difference, so the tolerance bounds the whole vector error rather
  // than each component.
  if ((actual - expected).norm() <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.transpose() << ") is not within "
                                       << tolerance << " of (" << expected.transpose() << ")";
}

// One ray test call: what it should return and the best distance afterwards.
struct RayCase {
  // Label printed with every failed expectation so a table row can be found.
  std::string what;
  // Every direction in the tables is unit length, apart from the box's zero-direction row, so the
  // expected distances equal the ray parameter.
  V o, d;
  // Distance passed in as the best so far; kInf when nothing is known.
  double best_in;
  bool hit;
  // Expected best afterwards; for a miss it must equal best_in.
  double best_out;
};

// A hit lowers best to the expected distance; a miss leaves it exactly as it was.
void ExpectOutcome(const RayCase& c, bool hit, double best) {
  EXPECT_EQ(hit, c.hit) << c.what;
  if (c.hit) {
    // Hits are compared with a tolerance because their distances come out of square roots and
    // divisions.
    EXPECT_NEAR(best, c.best_out, 1e-12) << c.what;
  } else {
    // Misses are compared exactly: a miss must not write best at all, not even a rounded copy.
    EXPECT_EQ(best, c.best_in) << c.what << ": best changed without a hit";
  }
}

// --- ray tests ---------------------------------------------------------------

TEST(RaySphereHit, NearHitExitHitAndMisses) {
  const V centre(0, 0, 0);
  const double r = 2.0;
  // Sphere of radius 2 at the origin. Off centre: at y = 1.2 the surface is at z = -sqrt(4 - 1.44)
  // = -1.6, so 10 - 1.6 = 8.4. A tangent ray counts as a miss. With best 7.9 both the entry at 8
  // and the exit at 12 lie beyond it, so the far side is not reported from outside.
  const RayCase cases[] = {
      {"from outside", V(0, 0, -10), V(0, 0, 1), kInf, true, 8.0},
      {"from inside: the exit", V(0, 0, 0), V(0, 0, 1), kInf, true, 2.0},
      {"off centre", V(0, 1.2, -10), V(0, 0, 1), kInf, true, 8.4},
      {"sphere behind", V(0, 0, 10), V(0, 0, 1), kInf, false, kInf},
      {"touching only", V(2, 0, -10), V(0, 0, 1), kInf, false, kInf},
      {"passing by", V(3, 0, -10), V(0, 0, 1), kInf, false, kInf},
      {"nearer hit already known", V(0, 0, -10), V(0, 0, 1), 5.0, false, 5.0},
      {"entry beyond best, exit too", V(0, 0, -10), V(0, 0, 1), 7.9, false, 7.9},
      {"entry below best", V(0, 0, -10), V(0, 0, 1), 9.0, true, 8.0},
  };
  for (const auto& c : cases) {
    // Each row gets its own copy of best so one row cannot leak into the next.
    double best = c.best_in;
    const bool hit = RaySphereHit(c.o, c.d, centre, r, best);
    ExpectOutcome(c, hit, best);
  }
}

// Unit spheres along x give entry distances 9, then 4, then 19; the last is behind the current
// best of 4, so it returns false and best stays 4.
TEST(RaySphereHit, SharedBestKeepsTheNearestOfSeveralObjects) {
  double best = kInf;
  const V o(0, 0, 0), d(1, 0, 0);
  EXPECT_TRUE(RaySphereHit(o, d, V(10, 0, 0), 1.0, best));
  EXPECT_DOUBLE_EQ(best, 9.0);
  EXPECT_TRUE(RaySphereHit(o, d, V(5, 0, 0), 1.0, best));
  EXPECT_DOUBLE_EQ(best, 4.0);
  EXPECT_FALSE(RaySphereHit(o, d, V(20, 0, 0), 1.0, best)) << "a farther hit is not a hit";
  EXPECT_DOUBLE_EQ(best, 4.0);
}

TEST(RayDiscHit, InsideRimAndMisses) {
  const V centre(0, 0, 5), normal(0, 0, 1);
  // Disc of radius 1 at z = 5 facing z. A ray at exactly the radius counts as a hit, unlike the
  // sphere's tangent ray. Oblique: from (-3, 0, 1) along (0.6, 0, 0.8) reaches z = 5 at t = 5,
  // where x = 0.
  const RayCase cases[] = {
      {"through the disc", V(0.5, 0, 0), V(0, 0, 1), kInf, true, 5.0},
      {"on the rim", V(1, 0, 0), V(0, 0, 1), kInf, true, 5.0},
      {"outside the disc", V(1.5, 0, 0), V(0, 0, 1), kInf, false, kInf},
      {"from the other side", V(0, 0.5, 9), V(0, 0, -1), kInf, true, 4.0},
      {"disc behind", V(0, 0, 9), V(0, 0, 1), kInf, false, kInf},
      {"parallel to the disc", V(0, 0, 5), V(1, 0, 0), kInf, false, kInf},
      {"oblique", V(-3, 0, 1), V(0.6, 0, 0.8), kInf, true, 5.0},
      {"nearer hit already known", V(0, 0, 0), V(0, 0, 1), 4.0, false, 4.0},
  };
  for (const auto& c : cases) {
    double best = c.best_in;
    const bool hit = RayDiscHit(c.o, c.d, centre, 1.0, normal, best);
    ExpectOutcome(c, hit, best);
  }
  double best = kInf;
  // Flipping the normal must not change a hit, so the disc has no front or back.
  EXPECT_TRUE(RayDiscHit(V(0, 0, 0), V(0, 0, 1), centre, 1.0, -normal, best)) << "normal sign";
}

TEST(RayPlaneHit, EitherSideButNotBehindOrParallel) {
  const V point(0, 0, 5), normal(0, 0, 1);
  // Plane z = 5. Oblique: 5 / 0.8 = 6.25. A ray lying inside the plane is a miss. With best 5 and
  // the hit also at 5 the call returns false, so a hit must be strictly nearer than best.
  const RayCase cases[] = {
      {"straight on", V(0, 0, 0), V(0, 0, 1), kInf, true, 5.0},
      {"from above", V(3, 3, 7), V(0, 0, -1), kInf, true, 2.0},
      {"oblique", V(0, 0, 0), V(0.6, 0, 0.8), kInf, true, 6.25},
      {"plane behind", V(0, 0, 0), V(0, 0, -1), kInf, false, kInf},
      {"parallel", V(0, 0, 0), V(1, 0, 0), kInf, false, kInf},
      {"parallel within the plane", V(0, 0, 5), V(1, 0, 0), kInf, false, kInf},
      {"nearer hit already known", V(0, 0, 0), V(0, 0, 1), 5.0, false, 5.0},
  };
  for (const auto& c : cases) {
    double best = c.best_in;
    const bool hit = RayPlaneHit(c.o, c.d, point, normal, best);
    ExpectOutcome(c, hit, best);
  }
}

TEST(RayBoxHit, EntryExitAndMisses) {
  const V lo(-1, -1, -1), hi(1, 1, 1);
  const double s = 1.0 / std::sqrt(2.0), t = 1.0 / std::sqrt(3.0);
  // Box from -1 to 1 on each axis. Off centre: from x = 0.5 heading -x the exit is at x = -1, 1.5
  // away. Diagonal: entry at (-1, -1, -1), 2 * sqrt(3) from (-3, -3, -3). Entry at 4 with best 4
  // is not a hit. Running along a face or an edge counts as a hit, but the corner row, which meets
  // the box only along the edge x = -1, y = 1 at a single point, is a miss.
  const RayCase cases[] = {
      {"from outside", V(-5, 0, 0), V(1, 0, 0), kInf, true, 4.0},
      {"from inside: the exit", V(0, 0, 0), V(1, 0, 0), kInf, true, 1.0},
      {"from inside, off centre", V(0.5, 0.25, 0), V(-1, 0, 0), kInf, true, 1.5},
      {"diagonal", V(-3, -3, -3), V(t, t, t), kInf, true, 2.0 * std::sqrt(3.0)},
      {"passing by", V(-5, 2, 0), V(1, 0, 0), kInf, false, kInf},
      {"box behind", V(5, 0, 0), V(1, 0, 0), kInf, false, kInf},
      {"nearer hit already known", V(-5, 0, 0), V(1, 0, 0), 3.0, false, 3.0},
      {"entry beyond best, exit too", V(-5, 0, 0), V(1, 0, 0), 4.0, false, 4.0},
      // Zero direction components: the origin's coordinate decides.
      {"along a face", V(-5, 1, 0), V(1, 0, 0), kInf, true, 4.0},
      {"along an edge", V(-5, 1, -1), V(1, 0, 0), kInf, true, 4.0},
      {"just outside a face", V(-5, 1 + 1e-12, 0), V(1, 0, 0), kInf, false, kInf},
      {"through a corner only", V(-2, 0, 0), V(s, s, 0), kInf, false, kInf},
      {"zero direction", V(0, 0, 0), V(0, 0, 0), kInf, false, kInf},
  };
  for (const auto& c : cases) {
    double best = c.best_in;
    const bool hit = RayBoxHit(c.o, c.d, lo, hi, best);
    ExpectOutcome(c, hit, best);
  }
}

TEST(RayCylinderHit, EntryExitLengthAndMisses) {
  // Axis z through the origin, radius 1, length 4 (z from -2 to 2).
  const V centre(0, 0, 0), axis(0, 0, 1);
  const V down(1 / std::sqrt(2.0), 0, -1 / std::sqrt(2.0));
  // Off the axis: at y = 0.6 the mantle is at x = -0.8, so 4.2 from x = -5. The downward ray meets
  // the infinite mantle first at z = 2.5, beyond the end, and crosses the end plane inside the
  // radius, yet the expected hit is the exit at t = 4 * sqrt(2) where z = 0.5; the ends are open,
  // and the ray parallel to the axis inside the radius misses for the same reason.
  const RayCase cases[] = {
      {"across the axis", V(-5, 0, 0), V(1, 0, 0), kInf, true, 4.0},
      {"from inside: the exit", V(0, 0, 0), V(1, 0, 0), kInf, true, 1.0},
      {"off the axis", V(-5, 0.6, 1), V(1, 0, 0), kInf, true, 4.2},
      {"entry beyond the end, exit within", V(-3, 0, 4.5), down, kInf, true, 4 * std::sqrt(2.0)},
      {"on the end's rim", V(-5, 0, 2), V(1, 0, 0), kInf, true, 4.0},
      {"beyond the end", V(-5, 0, 3), V(1, 0, 0), kInf, false, kInf},
      {"at the radius", V(-5, 1, 0), V(1, 0, 0), kInf, false, kInf},
      {"parallel to the axis", V(0.5, 0, -5), V(0, 0, 1), kInf, false, kInf},
      {"cylinder behind", V(5, 0, 0), V(1, 0, 0), kInf, false, kInf},
      {"nearer hit already known", V(-5, 0, 0), V(1, 0, 0), 3.0, false, 3.0},
      {"entry below best", V(-5, 0, 0), V(1, 0, 0), 4.5, true, 4.0},
  };
  for (const auto& c : cases) {
    double best = c.best_in;
    // The length 4.0 is the full length, so the mantle spans 2 on each side of the centre.
    const bool hit = RayCylinderHit(c.o, c.d, centre, axis, 1.0, 4.0, best);
    ExpectOutcome(c, hit, best);
  }
}

TEST(RayCylinderHit, TiltedCylinderAgreesWithItsDefinition) {
  // Every reported hit lies on the mantle within the length.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const V centre(3, -2, 1);
  const V axis = V(1, 2, 2).normalized();
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    // Origins fall in a cube of half-side 4 around the centre, so some start inside the cylinder
    // and some outside.
    const V o = centre + 4.0 * V(u(gen), u(gen), u(gen));
    const V d = V(u(gen), u(gen), u(gen)).normalized();
    double best = kInf;
    if (!RayCylinderHit(o, d, centre, axis, 1.5, 3.0, best)) continue;
    ++hits;
    const V p = o + best * d;
    // Axial coordinate of the hit point measured from the centre.
    const double along = (p - centre).dot(axis);
    // Distance from the axis must equal the radius 1.5.
    EXPECT_NEAR((p - centre - along * axis).norm(), 1.5, 1e-9) << i;
    // A length of 3 means the hit may lie at most 1.5 along the axis either way.
    EXPECT_LE(std::fabs(along), 1.5 + 1e-12) << i;
    // CylinderAxialOffset must give the same axial coordinate from the hit distance alone.
    EXPECT_NEAR(CylinderAxialOffset(best, o, d, centre, axis), along, 1e-12) << i;
  }
  // Requires a reasonable number of hits so the checks above are not passed vacuously.
  EXPECT_GT(hits, 200);
}

// --- lines -----------------------------------------------------------------

TEST(ClosestPointsOfLines, SkewLinesAndDegenerateInput) {
  V on_a, on_b;
  double sa = 0, sb = 0;
  // A: the x axis; B: along y through (2, *, 3). Common perpendicular from
  // (2, 0, 0) to (2, 0, 3).
  ASSERT_TRUE(ClosestPointsOfLines(V(0, 0, 0), V(1, 0, 0), V(2, -1, 3), V(2, 1, 3), on_a, on_b,
                                   sa, sb));
  EXPECT_TRUE(Near(on_a, V(2, 0, 0), 1e-12));
  EXPECT_TRUE(Near(on_b, V(2, 0, 3), 1e-12));
  EXPECT_NEAR(sa, 2.0, 1e-12);
  // Parameters are fractions along the segment between the two given points, not distances: B runs
  // from y = -1 to y = 1, so y = 0 is at 0.5, while A's unit direction makes its parameter equal
  // to 2.
  EXPECT_NEAR(sb, 0.5, 1e-12);

  // A general pair: the connecting segment is perpendicular to both lines.
  const V p1(1, 2, 3), p2(4, -1, 7), q1(-2, 5, 0), q2(0, 0, 1);
  ASSERT_TRUE(ClosestPointsOfLines(p1, p2, q1, q2, on_a, on_b, sa, sb));
  // A segment perpendicular to both direction vectors is what identifies the closest pair.
  EXPECT_NEAR((on_b - on_a).dot(p2 - p1), 0.0, 1e-12);
  EXPECT_NEAR((on_b - on_a).dot(q2 - q1), 0.0, 1e-12);
  EXPECT_TRUE(Near(on_a, p1 + sa * (p2 - p1), 1e-12));

  struct Case {
    const char* what;
    V p1, p2, q1, q2;
  } degenerate[] = {
      {"parallel", V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(2, 1, 0)},
      {"same line", V(0, 0, 0), V(1, 1, 1), V(2, 2, 2), V(3, 3, 3)},
      {"A a point", V(1, 1, 1), V(1, 1, 1), V(0, 0, 0), V(1, 0, 0)},
      {"B a point", V(0, 0, 0), V(1, 0, 0), V(5, 5, 5), V(5, 5, 5 + 1e-6)},
  };
  // The 1e-6 long B counts as a point, so a very short direction must already be treated as
  // degenerate.
  for (const auto& c : degenerate) {
    V a(9, 9, 9), b(9, 9, 9);
    double s1 = 9, s2 = 9;
    EXPECT_FALSE(ClosestPointsOfLines(c.p1, c.p2, c.q1, c.q2, a, b, s1, s2)) << c.what;
    // Sentinel 9 values show that a false return writes nothing.
    EXPECT_EQ(a, V(9, 9, 9)) << c.what;
    EXPECT_EQ(s1, 9.0) << c.what;
  }
}

TEST(ClosestParamOnLine, ParameterAndZeroLength) {
  double t = 7.0;
  EXPECT_TRUE(ClosestParamOnLine(V(0, 0, 0), V(0, 0, 0), V(3, 0, 0), V(2, 0, 0), t));
  EXPECT_DOUBLE_EQ(t, -1.5);
  t = 7.0;
  EXPECT_FALSE(ClosestParamOnLine(V(0, 0, 0), V(1, 1, 1), V(3, 0, 0), V(1, 1, 1), t));
  // A false return must leave t at its earlier value.
  EXPECT_EQ(t, 7.0);
}

TEST(PointLineDistances, HandValues) {
  const V o(1, 1, 1), x(1, 0, 0);
  struct Case {
    V p;
    double half_line, line;
  } cases[] = {
      {V(4, 5, 1), 4.0, 4.0},       // beside the half-line
      {V(-2, 5, 1), 5.0, 4.0},      // behind the origin: distance to o
      {V(1, 1, 4), 3.0, 3.0},       // abreast of the origin
      {V(7, 1, 1), 0.0, 0.0},       // on it
      {V(-7, 1, 1), 8.0, 0.0},      // on the line behind the origin
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(DistanceToHalfLine(o, x, c.p), c.half_line, 1e-12) << c.p.transpose();
    EXPECT_NEAR(SquaredDistanceToHalfLine(o, x, c.p), c.half_line * c.half_line, 1e-12);
    EXPECT_NEAR(DistanceToLine(o, x, c.p), c.line, 1e-12) << c.p.transpose();
    EXPECT_NEAR(SquaredDistanceToLine(o, x, c.p), c.line * c.line, 1e-12);
    // The second point sits 2.5 units along x, so the spacing of the two points must not affect
    // the distance.
    EXPECT_NEAR(DistanceToLineThroughTwoPoints(o, o + 2.5 * x, c.p), c.line, 1e-12);
  }
  EXPECT_TRUE(Near(ProjectPointOnLine(V(0, 0, 0), V(2, 0, 0), V(1, 5, 3)), V(1, 0, 0), 1e-12));
  // The projection is onto the infinite line, so a point beyond the first end projects outside the
  // segment at x = -3.
  EXPECT_TRUE(Near(ProjectPointOnLine(V(0, 0, 0), V(2, 0, 0), V(-3, 1, 0)), V(-3, 0, 0), 1e-12));
  // (0, 2, 7) - (1, 1, 0) = (-1, 1, 7) is perpendicular to (1, 1, 0), so the foot is the first
  // point itself.
  EXPECT_TRUE(Near(ProjectPointOnLine(V(1, 1, 0), V(3, 3, 0), V(0, 2, 7)), V(1, 1, 0), 1e-12));
}

TEST(MidpointOfLineFeet, FeetOfEachBaseOnTheOtherLine) {
  // Foot of b on the x axis through a: (4, 0, 0); foot of a on the y-line
  // through b: (4, 0, 1). Directions need not be unit.
  EXPECT_TRUE(Near(MidpointOfLineFeet(V(0, 0, 0), V(2, 0, 0), V(4, 2, 1), V(0, 3, 0)),
                   V(4, 0, 0.5), 1e-12));
  // Intersecting lines meet in the midpoint.
  EXPECT_TRUE(Near(MidpointOfLineFeet(V(0, 0, 0), V(1, 1, 0), V(3, 3, 0), V(1, 1, 0)),
                   V(1.5, 1.5, 0), 1e-12));
}

// --- planes and circles ----------------------------------------------------

TEST(Planes, PointNormalFormsAndDistances) {
  Eigen::Vector4d plane;
  PlaneFromPointNormal(V(1, 2, 3), V(0, 0, 2), plane);
  // The normal is kept at its given length and the last coefficient is -n.p: 2 * 3 = 6.
  EXPECT_EQ(plane, Eigen::Vector4d(0, 0, 2, -6));
  V point, normal;
  // The plane is solved for z at the given x and y: 2z - 6 = 0 gives z = 3. The normal comes back
  // unnormalised.
  PlanePointAt(plane, 5, 7, point, normal);
  EXPECT_TRUE(Near(point, V(5, 7, 3), 1e-12));
  EXPECT_EQ(normal, V(0, 0, 2));

  PlaneFromPointNormal(V(1, 1, 1), V(1, 1, 1), plane);  // x + y + z = 3
  PlanePointAt(plane, 2, 0.5, point, normal);
  EXPECT_TRUE(Near(point, V(2, 0.5, 0.5), 1e-12));

  // The first argument is the point: z = 3 against the plane z = 1 gives +2, positive on the side
  // the normal faces.
  EXPECT_DOUBLE_EQ(SignedPlaneDistance(V(1, 2, 3), V(0, 0, 1), V(0, 0, 1)), 2.0);
  EXPECT_DOUBLE_EQ(SignedPlaneDistance(V(1, 2, -3), V(0, 0, 1), V(0, 0, 1)), -4.0);
}

TEST(SpherePlaneCircle, CutTouchAndMiss) {
  V centre(9, 9, 9);
  double radius = 9;
  // The sphere is 3 from the plane z = 0 with radius 5, so the circle is centred at its foot (1,
  // 2, 0) with radius sqrt(25 - 9) = 4.
  ASSERT_TRUE(SpherePlaneCircle(V(0, 0, 0), V(0, 0, 1), V(1, 2, 3), 5.0, centre, radius));
  EXPECT_TRUE(Near(centre, V(1, 2, 0), 1e-12));
  EXPECT_NEAR(radius, 4.0, 1e-12);
  ASSERT_TRUE(SpherePlaneCircle(V(0, 0, 0), V(0, 0, 1), V(0, 0, -3), 5.0, centre, radius));
  EXPECT_TRUE(Near(centre, V(0, 0, 0), 1e-12));

  // A radius equal to the distance touches in a single point, and that too counts as no circle.
  for (const double r : {3.0, 2.0}) {  // touching, apart
    V c(9, 9, 9);
    double cr = 9;
    EXPECT_FALSE(SpherePlaneCircle(V(0, 0, 0), V(0, 0, 1), V(1, 2, 3), r, c, cr)) << r;
    EXPECT_EQ(c, V(9, 9, 9));
    EXPECT_EQ(cr, 9.0);
  }
}

TEST(Circumcircle3D, CircleInATiltedPlaneAndCollinearPoints) {
  const V centre(1, 2, 3);
  const V u = V(1, 1, 0).normalized();
  // u and v are perpendicular unit vectors spanning a tilted plane, and all three points lie 2
  // from centre in it.
  const V v = V(-1, 1, 1).normalized().cross(u).normalized();
  const V a = centre + 2 * u, b = centre + 2 * (std::cos(1.0) * u + std::sin(1.0) * v),
          c = centre - 2 * v;
  double radius = 0;
  V found, normal;
  ASSERT_TRUE(Circumcircle3D(a, b, c, radius, found, normal));
  EXPECT_NEAR(radius, 2.0, 1e-12);
  EXPECT_TRUE(Near(found, centre, 1e-12));
  EXPECT_NEAR(normal.norm(), 1.0, 1e-12);
  // The normal's sign follows (a - b) x (b - c).
  EXPECT_TRUE(Near(normal, (a - b).cross(b - c).normalized(), 1e-12));

  radius = 9;
  found = V(9, 9, 9);
  // Collinear points give false and leave radius and centre at their sentinels.
  EXPECT_FALSE(Circumcircle3D(V(0, 0, 0), V(1, 1, 1), V(3, 3, 3), radius, found, normal));
  EXPECT_EQ(radius, 9.0);
  EXPECT_EQ(found, V(9, 9, 9));
}

TEST(TangentAngles, AboutTheXAxis) {
  double a1 = 0, a2 = 0;
  TangentAngles(V(42, 0, 1), 1.0, a1, a2);
  EXPECT_NEAR(a1, kPi / 4, 1e-15);
  EXPECT_NEAR(a2, 3 * kPi / 4, 1e-15);
  TangentAngles(V(0, -2, 0), 0.0, a1, a2);
  EXPECT_NEAR(a1, kPi, 1e-15);
  // With radius zero both angles equal pi, the angle of (y, z) = (-2, 0).
  EXPECT_NEAR(a2, kPi, 1e-15);
}

// --- angles and offsets ----------------------------------------------------

TEST(CrossAndAngle, PerpendicularPairsNeverGiveNaN) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 10000; ++i) {
    const V a(u(gen), u(gen), u(gen));
    // b is a crossed with a random vector, so it is perpendicular to a; rounding may push the sine
    // past 1 in magnitude, and the test requires no NaN.
    const V b = a.cross(V(u(gen), u(gen), u(gen)));
    V n;
    double angle = 0;
    CrossAndAngle(a, b, n, angle);
    ASSERT_FALSE(std::isnan(angle)) << "pair " << i;
    ASSERT_NEAR(angle, -kPi / 2, 1e-7) << "pair " << i;  // asin is flat at 1
  }
}

TEST(CrossAndAngle, HandValues) {
  V n;
  double angle = 1;
  CrossAndAngle(V(1, 0, 0), V(std::sqrt(3.0) / 2, 0.5, 0), n, angle);
  EXPECT_NEAR(angle, -kPi / 6, 1e-12);
  // n comes out as b x a, here (0, 0, -0.5), and the angle -pi/6 has the matching negative sign.
  EXPECT_TRUE(Near(n, V(0, 0, -0.5), 1e-15));
  CrossAndAngle(V(1, 0, 0), V(0, 3, 0), n, angle);
  // b is not unit length here, yet the angle is the same as for unit vectors.
  EXPECT_DOUBLE_EQ(angle, -kPi / 2);
  CrossAndAngle(V(1, 2, 3), V(2, 4, 6), n, angle);
  EXPECT_EQ(angle, 0.0) << "parallel";
  CrossAndAngle(V(0, 0, 0), V(1, 2, 3), n, angle);
  EXPECT_EQ(angle, 0.0) << "zero vector";
  // A zero input gives a zero normal and a zero angle.
  EXPECT_EQ(n, V(0, 0, 0));
}

TEST(RotateTowardsOffset, TurnAndUnchangedCases) {
  // d = x, w = z: w x d = y, sine 1/2 with r = 2.
  EXPECT_TRUE(Near(RotateTowardsOffset(V(1, 0, 0), V(0, 0, 1), 2.0), V(-std::sqrt(3.0), 1, 0),
                   1e-12));
  // A zero radius gives the zero vector rather than d.
  EXPECT_EQ(RotateTowardsOffset(V(1, 2, 3), V(0, 0, 1), 0.0), V(0, 0, 0));
  struct Case {
    const char* what;
    V d, w;
    double r;
  } unchanged[] = {
      {"zero d", V(0, 0, 0), V(0, 0, 1), 1.0},
      {"sine above 1", V(1, 0, 0), V(0, 0, 3), 2.0},
      {"w along d", V(1, 0, 0), V(2, 0, 0), 2.0},
  };
  // Each of these cases must return d itself, exactly.
  for (const auto& c : unchanged) EXPECT_EQ(RotateTowardsOffset(c.d, c.w, c.r), c.d) << c.what;
}

TEST(ArcPointFromThreePoints, CollinearExtendsAndBentStaysInPlane) {
  // Collinear points extend the line one step past the first point: from (0, 0, 0) through (1, 0,
  // 0) to (2, 0, 0).
  EXPECT_TRUE(Near(ArcPointFromThreePoints(V(1, 0, 0), V(0, 0, 0), V(-1, 0, 0)), V(2, 0, 0),
                   1e-12));
  const V a(1, 2, 0.5), b(0, 1, 0.5), c(-1, 1.5, 0.5);
  const V p = ArcPointFromThreePoints(a, b, c);
  EXPECT_NEAR(p.z(), 0.5, 1e-12);
  // The result stays in the plane z = 0.5 of the three points, and its distance from a equals the
  // length of 2(a - b) - (b - c).
  EXPECT_NEAR((p - a).norm(), (2 * (a - b) - (b - c)).norm(), 1e-12);
}

}  // namespace
