#ifndef TOOLS_SIMULATED_USER_GROUNDTRUTHSCREEN_H
#define TOOLS_SIMULATED_USER_GROUNDTRUTHSCREEN_H

#include <Eigen/Core>

#include "values/ScreenLocation.h"

namespace Vorn {
namespace Tools {

// The screen as it really stands in front of the tracking device: its
// bottom-left corner o, horizontal edge u and vertical edge v in device
// millimetres, in the layout of a ScreenLocation. The normalised point (x, y),
// x from the left and y from the bottom, is o + x u + y v. The simulated user
// aims at this screen; a fitted location is judged against it.
//
// An immutable value; any thread.
class GroundTruthScreen {
 public:
  // From the nine numbers of a location. The edges must be finite, non-zero
  // and not parallel; std::invalid_argument otherwise.
  explicit GroundTruthScreen(const ScreenLocation& location);

  // A desk monitor of width x height pixels at 0.27 mm per pixel: centred
  // over the device, its bottom edge 40 mm above and 150 mm behind it, leaned
  // back by 10 degrees.
  static GroundTruthScreen Typical(int widthPixels, int heightPixels);

  const Eigen::Vector3d& Corner() const { return corner_; }
  const Eigen::Vector3d& Horizontal() const { return horizontal_; }
  const Eigen::Vector3d& Vertical() const { return vertical_; }
  ScreenLocation Location() const;

  // The unit normal u x v / |u x v|: the side the user points from.
  Eigen::Vector3d Normal() const;

  Eigen::Vector3d PointAt(const Eigen::Vector2d& normalised) const;

  // The normalised point where the line through `tip` along `direction`
  // (either way) meets the screen's plane; not finite when the line is
  // parallel to the plane.
  Eigen::Vector2d Hit(const Eigen::Vector3d& tip, const Eigen::Vector3d& direction) const;

  // The normalised coordinates of a point of the plane (the point is first
  // projected onto it).
  Eigen::Vector2d Coordinates(const Eigen::Vector3d& point) const;

 private:
  Eigen::Vector3d corner_;
  Eigen::Vector3d horizontal_;
  Eigen::Vector3d vertical_;
};

// Pixel positions are continuous: pixel (i, j) of a screenshot covers
// [i, i + 1] x [j, j + 1], y growing downwards. The locator centres a target
// (tx, ty) at (W tx, (1 - ty) H) of its W x H screen.
Eigen::Vector2d NormalisedFromPixel(const Eigen::Vector2d& pixel, int width, int height);
Eigen::Vector2d PixelFromNormalised(const Eigen::Vector2d& normalised, int width, int height);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_GROUNDTRUTHSCREEN_H
