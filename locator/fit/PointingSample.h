#ifndef LOCATOR_FIT_POINTINGSAMPLE_H
#define LOCATOR_FIT_POINTINGSAMPLE_H

#include <Eigen/Core>

// One recorded target: where the user pointed from and in which direction
// while resting on the target, and where the target was shown. Eight doubles.
struct PointingSample {
  Eigen::Vector3d tip = Eigen::Vector3d::Zero();        // device millimetres
  Eigen::Vector3d direction = Eigen::Vector3d::Zero();  // unit length when recorded from a dwell
  double targetX = 0;  // normalised screen position, 0..1 from the left
  double targetY = 0;  // normalised screen position, 0..1 from the bottom
};

#endif  // LOCATOR_FIT_POINTINGSAMPLE_H
