// Screens: normal, ray intersection, projection and plane distance with their
// clamping; handles, equality and text; the invalid and degenerate screens.
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "client/Screen.h"
#include "client/internal/ScreenImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Screen;
using Vorn::ScreenImplementation;
using Vorn::Vector3;

// Serves two roles: a ratio input that the code must treat like 0, and, in a case's expected
// normalized x, the mark of a miss.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 400 x 250 mm in the plane z = 0, facing +z.
const ScreenImplementation kDesk(Vector3(0, 0, 0), Vector3(400, 0, 0), Vector3(0, 250, 0), 0);

// Compares each component within an absolute tolerance. Callers pass 0 to demand exact values; the
// default 1e-4 absorbs float rounding in the pinned-ratio cases.
void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A miss must turn all three components to NaN. A vector that is only partly NaN fails, and the
// vector's text is printed to show it.
void ExpectNaNVector(const Vector3& v) {
  EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z)) << v.ToString();
}

TEST(ScreenGeometry, RayIntersectionWithClamping) {
  const Screen screen(kDesk);
  // (400, 0, 0) × (0, 250, 0) = (0, 0, 100000), which normalises exactly to (0, 0, 1).
  ExpectVector(screen.GetNormal(), Vector3(0, 0, 1), 0.0f);

  struct Case {
    const char* name;
    Vector3 origin;
    Vector3 direction;
    float ratio;
    Vector3 normalized;  // NaN x: a miss
    Vector3 point;
  };
  // For the slanted case, z falls 0.2 per step from 50, so it reaches the plane at t = 250:
  // (0.8·250, 0.5·250) = (200, 125), and dividing by the axes gives (0.5, 0.5). With ratio 1, x =
  // 800 normalises to 2 and clamps to 1 (400 mm). A ratio that is 0, NaN or negative keeps a band
  // of 0.00005 around 0.5: x = 2 becomes 0.50005 (200.02 mm), and x = 0 becomes 0.49995. The
  // nearly parallel ray does descend, yet it is expected to miss.
  const Case cases[] = {
      {"straight at the centre", {200, 125, 100}, {0, 0, -1}, 1, {0.5f, 0.5f, 0}, {200, 125, 0}},
      {"slanted", {0, 0, 50}, {0.8f, 0.5f, -0.2f}, 1, {0.5f, 0.5f, 0}, {200, 125, 0}},
      {"past the right edge, clamped", {800, 125, 100}, {0, 0, -1}, 1, {1, 0.5f, 0}, {400, 125, 0}},
      {"past the right edge, practically unclamped", {800, 125, 100}, {0, 0, -1}, 1000, {2, 0.5f, 0}, {800, 125, 0}},
      {"ratio 0 pins to the centre", {800, 125, 100}, {0, 0, -1}, 0, {0.50005f, 0.5f, 0}, {200.02f, 125, 0}},
      {"a NaN ratio pins to the centre", {800, 125, 100}, {0, 0, -1}, kNaN, {0.50005f, 0.5f, 0}, {200.02f, 125, 0}},
      {"a negative ratio pins to the centre", {0, 0, 100}, {0, 0, -1}, -5, {0.49995f, 0.49995f, 0}, {199.98f, 124.9875f, 0}},
      {"pointing away", {200, 125, 100}, {0, 0, 1}, 1, {kNaN, 0, 0}, {}},
      {"parallel to the plane", {200, 125, 100}, {1, 0, 0}, 1, {kNaN, 0, 0}, {}},
      {"nearly parallel", {200, 125, 100}, {1, 0, -0.0001f}, 1, {kNaN, 0, 0}, {}},
      {"origin on the plane", {200, 125, 0}, {0, 0, -1}, 1, {kNaN, 0, 0}, {}},
      {"from behind, towards the front", {200, 125, -100}, {0, 0, 1}, 1, {0.5f, 0.5f, 0}, {200, 125, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A NaN x marks a miss, so both the normalized and the millimetre forms must come back
    // all-NaN.
    if (std::isnan(c.normalized.x)) {
      ExpectNaNVector(screen.IntersectRay(c.origin, c.direction, true, c.ratio));
      ExpectNaNVector(screen.IntersectRay(c.origin, c.direction, false, c.ratio));
    } else {
      ExpectVector(screen.IntersectRay(c.origin, c.direction, true, c.ratio), c.normalized);
      ExpectVector(screen.IntersectRay(c.origin, c.direction, false, c.ratio), c.point);
    }
  }
}

TEST(ScreenGeometry, ProjectionAndPlaneDistance) {
  const Screen screen(kDesk);
  // Projection drops the 37 mm offset along the normal and keeps the in-plane position.
  ExpectVector(screen.ProjectPoint(Vector3(200, 125, 37), true, 1), Vector3(0.5f, 0.5f, 0));
  ExpectVector(screen.ProjectPoint(Vector3(200, 125, 37), false, 1), Vector3(200, 125, 0));
  // The point (-400, 500) normalises to (-1, 2). Ratio 1 clamps it into [0, 1], giving (0, 1);
  // ratio 1000 leaves it alone.
  ExpectVector(screen.ProjectPoint(Vector3(-400, 500, 9), true, 1), Vector3(0, 1, 0));
  ExpectVector(screen.ProjectPoint(Vector3(-400, 500, 9), true, 1000), Vector3(-1, 2, 0));
  EXPECT_FLOAT_EQ(screen.PlaneDistance(Vector3(200, 125, 37)), 37);
  // The distance is signed: a point behind the face, against the normal, gives a negative value.
  EXPECT_FLOAT_EQ(screen.PlaneDistance(Vector3(200, 125, -37)), -37);

  // A screen lying flat, facing up: the normal follows horizontal x vertical.
  const Screen floor(ScreenImplementation(Vector3(-100, 0, 0), Vector3(200, 0, 0), Vector3(0, 0, -100), 1));
  // (200, 0, 0) × (0, 0, -100) = (0, 20000, 0), which normalises to +y.
  ExpectVector(floor.GetNormal(), Vector3(0, 1, 0), 0.0f);
  // The ray hits the plane at (50, 0, -25), which is (150, 0, -25) from the corner. That gives
  // 150/200 = 0.75 along the horizontal axis and 25/100 = 0.25 along the vertical (0, 0, -100).
  ExpectVector(floor.IntersectRay(Vector3(50, 80, -25), Vector3(0, -1, 0), true, 1), Vector3(0.75f, 0.25f, 0));
  EXPECT_FLOAT_EQ(floor.PlaneDistance(Vector3(0, 80, 0)), 80);
}

TEST(ScreenGeometry, ThePointableRayIsItsTipAndDirection) {
  Vorn::Tools::FrameMessageBuilder builder(1);
  builder.Tool(7, Vorn::Tools::Xyz{800, 125, 100}, Vorn::Tools::Xyz{0, 0, -1});
  Vorn::Message::Frame message = builder.Build();
  const Vorn::Frame frame = Vorn::MakeFrame(std::move(message));
  const Screen screen(kDesk);
  // Tool 7 has the same tip and direction as the clamped ray case, so with ratio 1000 it lands at
  // normalized (2, 0.5). A default Pointable misses.
  ExpectVector(screen.IntersectPointable(frame.GetPointable(7), true, 1000), Vector3(2, 0.5f, 0));
  ExpectNaNVector(screen.IntersectPointable(Vorn::Pointable(), true, 1));
}

TEST(ScreenHandles, EqualityTextAndProperties) {
  const Screen a(kDesk);
  const Screen b(kDesk);
  const Screen copy = a;
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a != copy);
  // Equality compares records, not geometry: the copy shares a's record, while b holds its own
  // record built from the same values.
  EXPECT_FALSE(a == b) << "separately built handles hold different records";
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.GetPropertyA(), 0);
  EXPECT_EQ(a.GetPropertyB(), 0);
  EXPECT_TRUE(a.IsValid());
  // The id is the last constructor argument of kDesk.
  EXPECT_EQ(a.GetId(), 0);
  ExpectVector(a.GetBottomLeftCorner(), Vector3(0, 0, 0), 0.0f);
  ExpectVector(a.GetHorizontalAxis(), Vector3(400, 0, 0), 0.0f);
  ExpectVector(a.GetVerticalAxis(), Vector3(0, 250, 0), 0.0f);

  const Screen two(ScreenImplementation(Vector3(-200, 50.5f, -200), Vector3(400, 0, 0), Vector3(0, 250, 0), 2));
  const std::string text =
      "Screen Id:2\nBottom left corner: (-200, 50.5, -200)\nHorizontal axis: (400, 0, 0)\nVertical axis: (0, 250, 0)\n";
  EXPECT_EQ(two.ToString(), text);
  std::ostringstream out;
  // Streaming a screen must produce exactly the same text as ToString.
  out << two;
  EXPECT_EQ(out.str(), text);
}

TEST(ScreenHandles, InvalidAndDegenerateScreens) {
  const Screen invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.GetId(), -1);
  // An invalid handle is unequal even to itself, so two default Screens are unequal too.
  EXPECT_FALSE(invalid == invalid);
  EXPECT_TRUE(invalid != invalid);
  EXPECT_FALSE(Screen() == Screen());
  EXPECT_EQ(invalid.ToString(), "Invalid Screen");
  // Without a record, the normal is zero, intersection and projection return NaN, and
  // PlaneDistance returns 0.
  ExpectVector(invalid.GetNormal(), Vector3(), 0.0f);
  ExpectNaNVector(invalid.IntersectRay(Vector3(0, 0, 1), Vector3(0, 0, -1), true, 1));
  ExpectNaNVector(invalid.ProjectPoint(Vector3(1, 2, 3), true, 1));
  ExpectNaNVector(invalid.ProjectPoint(Vector3(1, 2, 3), false, 1));
  EXPECT_EQ(invalid.PlaneDistance(Vector3(1, 2, 3)), 0.0f);
  EXPECT_EQ(invalid.GetPropertyA(), 0);

  // A negative id marks a record invalid whatever its geometry.
  const Screen negative(ScreenImplementation(Vector3(), Vector3(400, 0, 0), Vector3(0, 250, 0), -3));
  EXPECT_FALSE(negative.IsValid());
  EXPECT_FALSE(negative == negative);
  EXPECT_EQ(negative.ToString(), "Invalid Screen");

  // Parallel edges: no normal, so no ray meets it and every point lies on it.
  const Screen flat(ScreenImplementation(Vector3(), Vector3(400, 0, 0), Vector3(800, 0, 0), 4));
  ExpectVector(flat.GetNormal(), Vector3(), 0.0f);
  ExpectNaNVector(flat.IntersectRay(Vector3(0, 0, 1), Vector3(0, 0, -1), false, 1));
  EXPECT_EQ(flat.PlaneDistance(Vector3(5, 6, 7)), 0.0f);
}

}  // namespace
