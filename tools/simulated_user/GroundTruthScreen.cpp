/*
 * A known screen described as a corner plus horizontal and vertical edges, checked once when it is
 * built. It converts between normalised coordinates (0 to 1 along each edge), points in space and
 * pixels. Typical builds a standard screen from its pixel counts, and Hit meets a ray with the
 * plane and reads the result back through Coordinates.
 */
#include "tools/simulated_user/GroundTruthScreen.h"

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Vorn {
namespace Tools {

namespace {

constexpr double kPixelPitchMm = 0.27;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

GroundTruthScreen::GroundTruthScreen(const ScreenLocation& location) {
  if (location.size() != 9) {
    throw std::invalid_argument("a screen location holds nine numbers");
  }
  corner_ = {location[0], location[1], location[2]};
  horizontal_ = {location[3], location[4], location[5]};
  vertical_ = {location[6], location[7], location[8]};
  const double area = horizontal_.cross(vertical_).norm();
  // Same test as JudgeLocation, so every constructed screen has a well-defined Normal.
  if (!corner_.allFinite() || !std::isfinite(area) || !(area > 0.0)) {
    throw std::invalid_argument("a screen needs finite edges that span a plane");
  }
}

GroundTruthScreen GroundTruthScreen::Typical(int widthPixels, int heightPixels) {
  const double width = kPixelPitchMm * widthPixels;
  const double height = kPixelPitchMm * heightPixels;
  // Centred in x, 40 mm up and 150 mm back, leaning 10 degrees toward -z. For example, 1920 x 1080
  // gives a 518.4 x 291.6 mm screen with its corner at x = -259.2.
  const double lean = 10.0 * kPi / 180.0;
  return GroundTruthScreen(ScreenLocation{-width / 2, 40.0, -150.0, width, 0.0, 0.0, 0.0,
                                          height * std::cos(lean), -height * std::sin(lean)});
}

ScreenLocation GroundTruthScreen::Location() const {
  return {corner_.x(),     corner_.y(),     corner_.z(),   horizontal_.x(), horizontal_.y(),
          horizontal_.z(), vertical_.x(),   vertical_.y(), vertical_.z()};
}

Eigen::Vector3d GroundTruthScreen::Normal() const {
  return horizontal_.cross(vertical_).normalized();
}

Eigen::Vector3d GroundTruthScreen::PointAt(const Eigen::Vector2d& normalised) const {
  return corner_ + normalised.x() * horizontal_ + normalised.y() * vertical_;
}

Eigen::Vector2d GroundTruthScreen::Coordinates(const Eigen::Vector3d& point) const {
  // Least squares over the two edges, so that edges that are not
  // perpendicular are still read correctly.
  Eigen::Matrix<double, 3, 2> edges;
  edges.col(0) = horizontal_;
  edges.col(1) = vertical_;
  // Solves the normal equations; the Gram matrix is invertible because the constructor ensures the
  // edges span a plane.
  const Eigen::Matrix2d gram = edges.transpose() * edges;
  return gram.inverse() * (edges.transpose() * (point - corner_));
}

Eigen::Vector2d GroundTruthScreen::Hit(const Eigen::Vector3d& tip,
                                       const Eigen::Vector3d& direction) const {
  const Eigen::Vector3d normal = Normal();
  const double along = normal.dot(direction);
  // The negated test also treats a NaN dot product as parallel and returns NaN coordinates.
  if (!(std::abs(along) > 1e-12)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  // A negative s, where the plane lies behind the tip, still yields a point.
  const double s = normal.dot(corner_ - tip) / along;
  return Coordinates(tip + s * direction);
}

Eigen::Vector2d NormalisedFromPixel(const Eigen::Vector2d& pixel, int width, int height) {
  // Pixel rows count down from the top, while normalised y counts up from the corner: (960, 270)
  // on 1920 x 1080 gives (0.5, 0.75).
  return {pixel.x() / width, 1.0 - pixel.y() / height};
}

Eigen::Vector2d PixelFromNormalised(const Eigen::Vector2d& normalised, int width, int height) {
  return {normalised.x() * width, (1.0 - normalised.y()) * height};
}

}  // namespace Tools
}  // namespace Vorn
