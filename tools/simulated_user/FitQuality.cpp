/*
 * Judges a fitted nine-number screen location against a known true screen, in millimetres.
 * JudgeLocation first checks that the location is nine finite numbers whose edges span a plane; if
 * not, it returns at once with every error left infinite. Otherwise it measures the four corner
 * distances, then casts a fixed set of rays aimed at the true screen. It finds where each ray
 * meets the fitted plane as stored coordinates, maps those onto the true screen, and takes the
 * median and largest distance to the aimed point. Median sorts its own copy, so the caller's
 * vector is untouched.
 */
#include "tools/simulated_user/FitQuality.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vorn {
namespace Tools {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

struct Ray {
  Eigen::Vector3d tip;
  Eigen::Vector3d direction;
};

// The pointing rays of the judgement, aimed at points of the true screen.
std::vector<std::pair<Ray, Eigen::Vector3d>> JudgementRays(const GroundTruthScreen& truth) {
  const Eigen::Vector3d normal = truth.Normal();
  const Eigen::Vector3d across = truth.Horizontal().normalized();
  const Eigen::Vector3d up = normal.cross(across);
  // Thirty degrees in radians; the two tilted tips lean toward opposite diagonals of the screen
  // (across plus up, and up minus across).
  const double off = 30.0 * kPi / 180.0;
  const Eigen::Vector3d outs[3] = {
      normal, std::cos(off) * normal + std::sin(off) * (across + up).normalized(),
      std::cos(off) * normal - std::sin(off) * (across - up).normalized()};
  const double distances[3] = {150.0, 100.0, 250.0};
  std::vector<std::pair<Ray, Eigen::Vector3d>> rays;
  // The grid runs 0.1 to 0.9 along each edge; with three tips per point this gives 75 rays, each
  // paired with the point it aims at.
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const Eigen::Vector3d aim = truth.PointAt({0.1 + 0.2 * i, 0.1 + 0.2 * j});
      for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d tip = aim + distances[k] * outs[k];
        rays.push_back({{tip, (aim - tip).normalized()}, aim});
      }
    }
  }
  return rays;
}

// Where the locator shows a ray on a stored location: the projections of the
// line's hit on the plane onto u and v as stored, each over its squared
// length.
Eigen::Vector2d ShownAt(const Eigen::Vector3d& o, const Eigen::Vector3d& u,
                        const Eigen::Vector3d& v, const Ray& ray) {
  const Eigen::Vector3d n = u.cross(v);
  // The ray parameter where the line meets the plane through o with normal n. A ray parallel to
  // the plane divides by zero, and the non-finite result is carried through to the caller.
  const double s = n.dot(o - ray.tip) / n.dot(ray.direction);
  const Eigen::Vector3d hit = ray.tip + s * ray.direction;
  // Dividing by the squared length turns each projection into a fraction of that edge: with u =
  // (2,0,0) and a hit 1 mm along u, x is 1·2/4 = 0.5.
  return {(hit - o).dot(u) / u.squaredNorm(), (hit - o).dot(v) / v.squaredNorm()};
}

}  // namespace

FitQuality JudgeLocation(const ScreenLocation& fitted, const GroundTruthScreen& truth) {
  FitQuality quality;
  quality.cornerErrorsMm.fill(kInfinity);
  quality.cornerErrorMm = quality.pointingErrorMedianMm = quality.pointingErrorMaxMm = kInfinity;
  if (fitted.size() != 9) return quality;
  const Eigen::Vector3d o(fitted[0], fitted[1], fitted[2]);
  const Eigen::Vector3d u(fitted[3], fitted[4], fitted[5]);
  const Eigen::Vector3d v(fitted[6], fitted[7], fitted[8]);
  const double area = u.cross(v).norm();
  // The negated comparison also rejects a NaN area.
  if (!o.allFinite() || !std::isfinite(area) || !(area > 0.0)) return quality;
  quality.usable = true;

  // Same order as cornerErrorsMm: o is bottom-left, then bottom-right, top-left and top-right.
  const Eigen::Vector3d fittedCorners[4] = {o, o + u, o + v, o + u + v};
  const Eigen::Vector3d trueCorners[4] = {
      truth.Corner(), truth.Corner() + truth.Horizontal(), truth.Corner() + truth.Vertical(),
      truth.Corner() + truth.Horizontal() + truth.Vertical()};
  // Reset from infinity so the loop can take the largest of the four.
  quality.cornerErrorMm = 0;
  for (int i = 0; i < 4; ++i) {
    quality.cornerErrorsMm[i] = (fittedCorners[i] - trueCorners[i]).norm();
    quality.cornerErrorMm = std::max(quality.cornerErrorMm, quality.cornerErrorsMm[i]);
  }

  std::vector<double> errors;
  for (const auto& [ray, aim] : JudgementRays(truth)) {
    const Eigen::Vector3d shown = truth.PointAt(ShownAt(o, u, v, ray));
    // A ray along the fitted plane is shown nowhere: an infinite error.
    errors.push_back(shown.allFinite() ? (shown - aim).norm() : kInfinity);
  }
  // There are always 75 errors, so the median is the 38th after sorting and max_element never sees
  // an empty range.
  quality.pointingErrorMedianMm = Median(errors);
  quality.pointingErrorMaxMm = *std::max_element(errors.begin(), errors.end());
  return quality;
}

double Median(std::vector<double> values) {
  const size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  // For example {3, 1, 2, 4} sorts to 1 2 3 4, and the result is (2 + 3) / 2 = 2.5.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace Tools
}  // namespace Vorn
