/*
 * Builds screens of known geometry and the pointing rays a user would aim at them, then scores a
 * fitted ScreenLocation against that truth. MakeScreen turns a width, height and three angles into
 * an origin and two edge vectors. AimAt shoots one ray at a normalised target on such a screen,
 * and SyntheticSamples collects sixteen of them from one seeded engine and spoils some on purpose.
 * WorstCornerError, CentrePointingError and Quantile turn a fit into millimetre errors and
 * summarise many trials.
 */
#include "tests/locator/fit/SyntheticScreen.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "locator/fit/ScreenFit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
double Radians(double degrees) { return degrees * kPi / 180; }

}  // namespace

// Packs the origin, then horizontal, then vertical, three coordinates each; WorstCornerError
// unpacks them in the same order.
ScreenLocation ScreenTruth::Location() const {
  return {origin.x(),     origin.y(),     origin.z(),     horizontal.x(), horizontal.y(),
          horizontal.z(), vertical.x(),   vertical.y(),   vertical.z()};
}

Eigen::Vector3d ScreenTruth::Normal() const { return horizontal.cross(vertical).normalized(); }

ScreenTruth MakeScreen(const std::string& name, double width, double height,
                       const Eigen::Vector3d& bottomCentre, double tiltDeg, double yawDeg,
                       double rollDeg) {
  // The rightmost factor acts first: roll about z within the screen plane, then tilt, then yaw
  // about y. Tilting by minus the angle about x sends (0, h, 0) to (0, h cos t, -h sin t). With
  // the screen along -z, the top edge therefore moves away from the user: at 20 degrees a 250 mm
  // screen's top sits about 85.5 mm further back.
  const Eigen::Matrix3d turn =
      (Eigen::AngleAxisd(Radians(yawDeg), Eigen::Vector3d::UnitY()) *
       Eigen::AngleAxisd(-Radians(tiltDeg), Eigen::Vector3d::UnitX()) *
       Eigen::AngleAxisd(Radians(rollDeg), Eigen::Vector3d::UnitZ()))
          .toRotationMatrix();
  ScreenTruth truth;
  truth.name = name;
  truth.horizontal = turn * Eigen::Vector3d(width, 0, 0);
  truth.vertical = turn * Eigen::Vector3d(0, height, 0);
  // Both edge vectors turn about the bottom centre, which stays fixed for every angle. The origin
  // is the bottom-left corner, half a width from that centre.
  truth.origin = bottomCentre - truth.horizontal / 2;
  return truth;
}

std::vector<ScreenTruth> ReferenceScreens() {
  return {
      MakeScreen("default400x250", 400, 250, {0, 50, -200}),
      MakeScreen("wide530x300", 530, 300, {0, 60, -250}),
      MakeScreen("tilted20", 400, 250, {0, 50, -200}, 20, 0),
      MakeScreen("yawed25", 530, 300, {40, 60, -230}, 0, 25),
      MakeScreen("large1100x620", 1100, 620, {0, 80, -400}),
  };
}

std::vector<ScreenTruth> GroundTruthScreens(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> aspect(0.55, 0.75), aside(-40, 40), above(0, 120),
      yaw(-20, 20);
  std::vector<ScreenTruth> screens;
  // 3 widths x 4 distances x 4 tilts x 3 rolls give 144 screens. Each screen draws its own aspect,
  // offset and yaw from the shared engine.
  for (double width : {250, 450, 700}) {
    for (double distance : {150, 200, 400, 600}) {
      for (double tilt : {0, 30, 60, 75}) {
        for (double roll : {-15, 0, 15}) {
          const double height = width * aspect(rng);
          const Eigen::Vector3d bottomCentre(aside(rng), above(rng), -distance);
          const double turn = yaw(rng);
          std::ostringstream name;
          name << width << " x " << height << " mm, bottom centre (" << bottomCentre.transpose()
               << "), tilt " << tilt << ", yaw " << turn << ", roll " << roll;
          screens.push_back(MakeScreen(name.str(), width, height, bottomCentre, tilt, turn, roll));
        }
      }
    }
  }
  return screens;
}

PointingSample AimAt(const ScreenTruth& truth, double tx, double ty, const PointingNoise& noise,
                     std::mt19937_64& rng) {
  std::uniform_real_distribution<double> angle(Radians(10), Radians(45));
  std::uniform_real_distribution<double> around(0, 2 * kPi);
  std::uniform_real_distribution<double> distance(20, 100);
  std::normal_distribution<double> gauss(0, 1);

  const Eigen::Vector3d uHat = truth.horizontal.normalized();
  const Eigen::Vector3d vHat = truth.vertical.normalized();
  const Eigen::Vector3d aimed = truth.PointAt(tx, ty) + noise.aimMm * gauss(rng) * uHat +
                                noise.aimMm * gauss(rng) * vHat;
  const double theta = angle(rng);
  const double phi = around(rng);
  // The result is a unit vector because u, v and the normal are mutually perpendicular: theta is
  // measured off the reversed normal and phi goes around it. The tip is set dist back along this
  // direction, so before tip noise the ray passes exactly through the aimed point from the user's
  // side of the screen.
  Eigen::Vector3d d = -truth.Normal() * std::cos(theta) +
                      std::sin(theta) * (std::cos(phi) * uHat + std::sin(phi) * vHat);
  const double dist = distance(rng);

  PointingSample sample;
  sample.tip = aimed - dist * d;
  // Every noise draw is made even when its s.d. is zero, so the engine advances the same way
  // whatever the noise levels are.
  for (int k = 0; k < 3; ++k) sample.tip[k] += noise.tipMm * gauss(rng);
  for (int k = 0; k < 3; ++k) d[k] += Radians(noise.directionDeg) * gauss(rng);
  sample.direction = d.normalized();
  sample.targetX = tx;
  sample.targetY = ty;
  return sample;
}

std::vector<PointingSample> SyntheticSamples(const ScreenTruth& truth, const PointingNoise& noise,
                                             std::uint64_t seed, int outliers, Outlier kind) {
  std::mt19937_64 rng(seed);
  std::vector<PointingSample> samples;
  for (double tx : {0.125, 0.375, 0.625, 0.875})
    for (double ty : {0.125, 0.375, 0.625, 0.875}) samples.push_back(AimAt(truth, tx, ty, noise, rng));

  // A shuffled index list makes each spoilt sample a distinct one, at most all sixteen, while the
  // returned vector keeps its grid order.
  std::vector<int> order(samples.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), rng);
  std::normal_distribution<double> gauss(0, 1);
  for (int k = 0; k < outliers && k < static_cast<int>(order.size()); ++k) {
    PointingSample& s = samples[order[k]];
    if (kind == Outlier::kNotANumber) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      s.tip = Eigen::Vector3d::Constant(nan);
      s.direction = Eigen::Vector3d::Constant(nan);
    } else {
      const Eigen::Vector3d away(gauss(rng), gauss(rng), gauss(rng));
      // A normalised Gaussian vector points in a uniformly random direction. Only the tip moves;
      // the direction is kept.
      s.tip += 80 * away.normalized();
    }
  }
  return samples;
}

double WorstCornerError(const ScreenTruth& truth, const ScreenLocation& location) {
  const Eigen::Vector3d o(location[0], location[1], location[2]);
  const Eigen::Vector3d u(location[3], location[4], location[5]);
  const Eigen::Vector3d v(location[6], location[7], location[8]);
  double worst = 0;
  for (double x : {0.0, 1.0})
    for (double y : {0.0, 1.0}) worst = std::max(worst, (truth.PointAt(x, y) - (o + x * u + y * v)).norm());
  return worst;
}

double CentrePointingError(const ScreenTruth& truth, const ScreenLocation& location,
                           std::mt19937_64& rng) {
  const PointingSample ray = AimAt(truth, 0.5, 0.5, PointingNoise{}, rng);
  const Eigen::Vector2d at = PointerToScreen(location, ray.tip, ray.direction);
  // PointerToScreen's result is read here as normalised screen coordinates. Scaling each offset
  // from 0.5 by its edge length gives mm: for example, x = 0.501 on a 400 mm wide screen is 0.4 mm
  // off.
  return std::hypot((at.x() - 0.5) * truth.horizontal.norm(), (at.y() - 0.5) * truth.vertical.norm());
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  // Uses nearest rank: for nine values and q = 0.5, rank ceil(4.5) = 5 picks index 4, the median.
  // q = 0 is clamped to index 0 and q = 1 gives the largest value. values is taken by copy, so
  // sorting leaves the caller's vector alone.
  const std::size_t rank = static_cast<std::size_t>(std::ceil(q * values.size()));
  return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}
