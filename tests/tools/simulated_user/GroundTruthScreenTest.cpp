// The ground-truth screen: pixels to normalised points to device millimetres
// and back, and pointing rays met on a leaned-back screen.

#include "tools/simulated_user/GroundTruthScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Eigen::Vector2d;
using Eigen::Vector3d;
using Vorn::Tools::GroundTruthScreen;
using Vorn::Tools::NormalisedFromPixel;
using Vorn::Tools::PixelFromNormalised;

TEST(GroundTruthScreen, PixelsAndNormalisedPointsMeetWhereTheLocatorCentresTargets) {
  struct Case {
    int width, height;
    Vector2d normalised;
    Vector2d pixel;
  };
  const Case cases[] = {
      {1280, 1024, {0.125, 0.875}, {160, 128}},  // a target near the top left
      {1280, 1024, {0.875, 0.125}, {1120, 896}},
      {1024, 768, {0.375, 0.625}, {384, 288}},
      {800, 600, {0.625, 0.375}, {500, 375}},
      {800, 600, {0, 1}, {0, 0}},  // the top-left corner of the top-left pixel
      {800, 600, {1, 0}, {800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.normalised.transpose());
    EXPECT_TRUE(PixelFromNormalised(c.normalised, c.width, c.height).isApprox(c.pixel, 1e-12));
    EXPECT_LT((NormalisedFromPixel(c.pixel, c.width, c.height) - c.normalised).norm(), 1e-12);
  }
}

TEST(GroundTruthScreen, ATypicalMonitorLeansBackBehindTheDevice) {
  const GroundTruthScreen screen = GroundTruthScreen::Typical(1280, 1024);
  EXPECT_NEAR(screen.Horizontal().norm(), 345.6, 1e-9);
  EXPECT_NEAR(screen.Vertical().norm(), 276.48, 1e-9);
  EXPECT_NEAR(screen.Horizontal().dot(screen.Vertical()), 0, 1e-9);
  EXPECT_NEAR(screen.PointAt({0.5, 0}).x(), 0, 1e-9);  // centred over the device
  // The top edge is farther from the user than the bottom edge, and the user
  // points from the front: +z, a little upwards.
  EXPECT_LT(screen.PointAt({0.5, 1}).z(), screen.PointAt({0.5, 0}).z());
  EXPECT_GT(screen.Normal().z(), 0.9);
  EXPECT_GT(screen.Normal().y(), 0.1);
  EXPECT_NEAR(std::acos(screen.Normal().z()) * 180 / M_PI, 10, 1e-9);
}

TEST(GroundTruthScreen, RaysMeetTheScreenWhereTheyAim) {
  // A leaned-back screen and a skewed one (edges not perpendicular).
  const GroundTruthScreen screens[] = {
      GroundTruthScreen::Typical(1024, 768),
      GroundTruthScreen({-100, 60, -220, 300, 0, 40, 60, 180, -30})};
  const Vector2d points[] = {{0.125, 0.875}, {0.5, 0.5}, {1.3, -0.2}};
  const Vector3d offsets[] = {{0, 0, 150}, {80, -40, 120}, {-60, 90, 60}};
  for (const GroundTruthScreen& screen : screens) {
    for (const Vector2d& p : points) {
      const Vector3d aim = screen.PointAt(p);
      EXPECT_LT((screen.Coordinates(aim) - p).norm(), 1e-12);
      for (const Vector3d& offset : offsets) {
        const Vector3d tip = aim + offset;
        SCOPED_TRACE(testing::Message() << "point " << p.transpose() << " tip " << tip.transpose());
        EXPECT_LT((screen.Hit(tip, (aim - tip).normalized()) - p).norm(), 1e-12);
        // The line counts both ways.
        EXPECT_LT((screen.Hit(tip, tip - aim) - p).norm(), 1e-12);
      }
    }
    const Vector2d parallel = screen.Hit({0, 100, 0}, screen.Horizontal());
    EXPECT_FALSE(parallel.allFinite());
  }
}

TEST(GroundTruthScreen, RefusesWhatIsNoScreen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ScreenLocation bad[] = {
      {0, 0, 0, 100, 0, 0, 0, 100},         // eight numbers
      {0, 0, 0, 0, 0, 0, 0, 100, 0},        // no width
      {0, 0, 0, 100, 0, 0, 200, 0, 0},      // parallel edges
      {nan, 0, 0, 100, 0, 0, 0, 100, 0},    // a corner that is no number
      {0, 0, 0, 100, 0, 0, 0, nan, 0},
  };
  for (const ScreenLocation& location : bad) {
    EXPECT_THROW(GroundTruthScreen{location}, std::invalid_argument);
  }
}

}  // namespace
