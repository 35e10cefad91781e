#ifndef TESTS_LOCATOR_FIT_SYNTHETICSCREEN_H
#define TESTS_LOCATOR_FIT_SYNTHETICSCREEN_H

#include <Eigen/Core>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "locator/fit/PointingSample.h"
#include "values/ScreenLocation.h"

// Test support: known screens and the pointing samples a person would take of
// them, for checking the fit against ground truth.

struct ScreenTruth {
  std::string name;
  Eigen::Vector3d origin;      // bottom-left corner
  Eigen::Vector3d horizontal;  // u
  Eigen::Vector3d vertical;    // v, perpendicular to u
  ScreenLocation Location() const;
  // Unit normal u x v, towards the user.
  Eigen::Vector3d Normal() const;
  Eigen::Vector3d PointAt(double x, double y) const { return origin + x * horizontal + y * vertical; }
};

// A screen of width x height mm whose bottom edge's centre lies at `bottomCentre`,
// rolled within its own plane by `rollDeg` (anticlockwise as the user sees
// it), tilted back about its bottom edge by `tiltDeg` and turned about the
// vertical axis by `yawDeg`.
ScreenTruth MakeScreen(const std::string& name, double width, double height,
                       const Eigen::Vector3d& bottomCentre, double tiltDeg = 0, double yawDeg = 0,
                       double rollDeg = 0);

// The five reference geometries: the default 400 x 250 at z = -200, 530 x 300
// at z = -250, tilted by 20 degrees, turned by 25 degrees, and 1100 x 620 at
// z = -400.
std::vector<ScreenTruth> ReferenceScreens();

// A spread of screens for ground-truth trials, every combination of width
// 250, 450 and 700 mm; bottom edge 150, 200, 400 and 600 mm in front of the
// device; tilt 0, 30, 60 and 75 degrees; roll -15, 0 and 15 degrees; each
// with a height of 0.55 to 0.75 of its width, its bottom edge 0 to 120 mm
// above the device and up to 40 mm aside, and a turn of up to 20 degrees
// either way, drawn from `seed`.
std::vector<ScreenTruth> GroundTruthScreens(std::uint64_t seed);

struct PointingNoise {
  double aimMm = 0;         // s.d. of the aimed point within the screen plane, per axis
  double directionDeg = 0;  // s.d. of each direction component, before renormalising
  double tipMm = 0;         // s.d. of each tip coordinate
};

enum class Outlier { kTipMoved80mm, kNotANumber };

// One ray aimed at the normalised target (tx, ty): from 20 to 100 mm in front
// of the screen, 10 to 45 degrees off the normal in a random direction.
PointingSample AimAt(const ScreenTruth& truth, double tx, double ty, const PointingNoise& noise,
                     std::mt19937_64& rng);

// Sixteen samples in grid order (x outer, y inner, at 1/8, 3/8, 5/8, 7/8), of
// which `outliers` randomly chosen ones are spoilt.
std::vector<PointingSample> SyntheticSamples(const ScreenTruth& truth, const PointingNoise& noise,
                                             std::uint64_t seed, int outliers = 0,
                                             Outlier kind = Outlier::kTipMoved80mm);

// Largest distance (mm) between a corner of the truth and the same corner of
// `location`.
double WorstCornerError(const ScreenTruth& truth, const ScreenLocation& location);

// On-screen error (mm) of an exact fresh ray at the screen's centre, read back
// through PointerToScreen on `location`.
double CentrePointingError(const ScreenTruth& truth, const ScreenLocation& location,
                           std::mt19937_64& rng);

// The q-quantile (0..1, nearest rank) of `values`.
double Quantile(std::vector<double> values, double q);

#endif  // TESTS_LOCATOR_FIT_SYNTHETICSCREEN_H
