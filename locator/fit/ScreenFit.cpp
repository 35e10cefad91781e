#include "locator/fit/ScreenFit.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Eigen::Vector3d;

Vector3d Origin(const double* p) { return Vector3d(p[0], p[1], p[2]); }
Vector3d HorizontalEdge(const double* p) { return Vector3d(p[3], p[4], p[5]); }
Vector3d VerticalEdge(const double* p) { return Vector3d(p[6], p[7], p[8]); }

// v turned within the plane of u and v until perpendicular to u, same length.
// Eigen's normalized() leaves a zero vector zero, so a degenerate plane gives
// a zero edge, which makes every system singular.
Vector3d PerpendicularVerticalEdge(const Vector3d& u, const Vector3d& v) {
  return v.norm() * u.cross(v).cross(u).normalized();
}

// Below this FitDeterminacy the samples leave a direction of the location
// free. Exactly degenerate pointing gives rounding-level ratios (1e-15 and
// less); rays from tips scattered by as little as 0.01 mm about one point
// already give about 1e-5, and real pointing about 1e-2. The margin is wide
// both ways, so no fit that the samples determine is turned down.
constexpr double kUndeterminedBelow = 1e-8;

double Objective(const double* location, const void* userData) {
  return TrimmedCost(*static_cast<const std::vector<PointingSample>*>(userData), location);
}

}  // namespace

double SampleResidual(const std::vector<PointingSample>& samples, const double* location,
                      std::size_t index) {
  const PointingSample& sample = samples[index];
  const Vector3d u = HorizontalEdge(location);
  const Vector3d v = PerpendicularVerticalEdge(u, VerticalEdge(location));
  Eigen::Matrix3d system;
  system << sample.direction, u, v;
  const Vector3d tab = system.partialPivLu().solve(sample.tip - Origin(location));
  const double dx = tab[1] - sample.targetX;
  const double dy = tab[2] - sample.targetY;
  return dx * dx + dy * dy;
}

double TrimmedCost(const std::vector<PointingSample>& samples, const double* location) {
  const std::size_t n = samples.size();
  const std::size_t counted = n / 2 + 1;

  std::array<double, 64> local;
  std::vector<double> heap;
  double* residuals = local.data();
  if (n > local.size()) {
    heap.resize(n);
    residuals = heap.data();
  }

  for (std::size_t i = 0; i < n; ++i) {
    const double r = SampleResidual(samples, location, i);
    // NaN has no place in a strict weak order; an unsolvable sample is
    // infinitely bad.
    residuals[i] = std::isnan(r) ? std::numeric_limits<double>::infinity() : r;
  }
  std::sort(residuals, residuals + n);
  double sum = 0;
  for (std::size_t i = 0; i < counted && i < n; ++i) sum += residuals[i];
  return sum;
}

void MakeAxesPerpendicular(double* location) {
  const Vector3d u = HorizontalEdge(location);
  const Vector3d v = VerticalEdge(location);
  const Vector3d w = u.cross(v).cross(u);
  const double length = w.norm();
  if (!(std::isfinite(length) && length > 0)) return;
  const Vector3d turned = v.norm() * (w / length);
  if (!turned.allFinite()) return;
  location[6] = turned.x();
  location[7] = turned.y();
  location[8] = turned.z();
}

Eigen::Vector2d PointerToScreen(const ScreenLocation& location, const Vector3d& tip,
                                const Vector3d& direction) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (location.size() != 9) return {nan, nan};
  const double* p = location.data();
  const Vector3d o = Origin(p);
  const Vector3d u = HorizontalEdge(p);
  const Vector3d v = VerticalEdge(p);
  const Vector3d n = u.cross(v);
  const double s = n.dot(o - tip) / n.dot(direction);
  const Vector3d offset = tip + s * direction - o;
  return {offset.dot(u) / u.squaredNorm(), offset.dot(v) / v.squaredNorm()};
}

Simplex ScreenFitStartSimplex() {
  constexpr double radius = 50;
  Simplex simplex{};
  simplex[0][0] = radius;
  simplex[1][0] = -radius;
  for (int k = 1; k < kSimplexDimension; ++k) {
    const double m = k + 1;
    const double scale = std::sqrt(1 - 1 / (m * m));
    for (int i = 0; i <= k; ++i) {
      for (int j = 0; j < k; ++j) simplex[i][j] *= scale;
      simplex[i][k] = -radius / m;
    }
    simplex[k + 1][k] = radius;
  }
  constexpr SimplexVertex start = {-150, 100, -100, 300, 0, 0, 0, 200, 0};
  for (SimplexVertex& vertex : simplex)
    for (int j = 0; j < kSimplexDimension; ++j) vertex[j] += start[j];
  return simplex;
}

double FitDeterminacy(const std::vector<PointingSample>& samples, const ScreenLocation& location) {
  if (samples.empty() || location.size() != 9) return 0;
  const double* p = location.data();
  const Vector3d o = Origin(p);
  const Vector3d u = HorizontalEdge(p);
  const Vector3d v = VerticalEdge(p);

  // v' = |v| w/|w| with w = (u x v) x u = |u|^2 v - (u.v) u.
  const Vector3d w = u.squaredNorm() * v - u.dot(v) * u;
  const double wLength = w.norm();
  const double vLength = v.norm();
  if (!(wLength > 0) || !(vLength > 0)) return 0;
  const Vector3d nw = w / wLength;
  const Vector3d vTurned = vLength * nw;
  const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
  const Eigen::Matrix3d dNormal = (I - nw * nw.transpose()) / wLength;
  const Eigen::Matrix3d dTurnedDu =
      vLength * dNormal * (2 * v * u.transpose() - u * v.transpose() - u.dot(v) * I);
  const Eigen::Matrix3d dTurnedDv =
      nw * (v / vLength).transpose() + vLength * dNormal * (u.squaredNorm() * I - u * u.transpose());

  // The samples that the trimmed cost counts at this location.
  const std::size_t n = samples.size();
  std::vector<std::pair<double, std::size_t>> ranked(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = SampleResidual(samples, p, i);
    ranked[i] = {std::isnan(r) ? std::numeric_limits<double>::infinity() : r, i};
  }
  std::sort(ranked.begin(), ranked.end());
  const std::size_t counted = n / 2 + 1;

  // Rows (a, b) of each counted sample: M (t, a, b) = T - o with
  // M = [d | u | v'] gives d(t, a, b) = -M^-1 (do + a du + b dv').
  Eigen::MatrixXd jacobian(2 * counted, 9);
  for (std::size_t k = 0; k < counted; ++k) {
    const PointingSample& sample = samples[ranked[k].second];
    Eigen::Matrix3d system;
    system << sample.direction, u, vTurned;
    const Eigen::PartialPivLU<Eigen::Matrix3d> lu(system);
    const Vector3d tab = lu.solve(sample.tip - o);
    const Eigen::Matrix<double, 2, 3> rows = lu.inverse().bottomRows<2>();
    jacobian.block<2, 3>(2 * k, 0) = -rows;
    jacobian.block<2, 3>(2 * k, 3) = -rows * (tab[1] * I + tab[2] * dTurnedDu);
    jacobian.block<2, 3>(2 * k, 6) = -rows * (tab[2] * dTurnedDv);
  }
  if (!jacobian.allFinite()) return 0;
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian);
  const Eigen::VectorXd& singular = svd.singularValues();
  if (singular.size() < 8 || !(singular[0] > 0)) return 0;
  return singular[7] / singular[0];
}

ScreenFit FitScreenLocation(const std::vector<PointingSample>& samples) {
  ScreenFit fit;
  if (samples.empty()) return fit;

  SimplexSettings settings;
  settings.objective = &Objective;
  settings.userData = &samples;

  Simplex simplex = ScreenFitStartSimplex();
  SimplexValues values;
  for (int i = 0; i < kSimplexVertices; ++i) values[i] = Objective(simplex[i].data(), &samples);

  const SimplexRun run = SimplexMinimise(settings, simplex, values);
  fit.passes = run.passes;
  fit.evaluations = run.evaluations + kSimplexVertices;
  fit.cost = values[0];

  SimplexVertex result = simplex[0];
  MakeAxesPerpendicular(result.data());
  fit.location.assign(result.begin(), result.end());

  if (!std::isfinite(fit.cost)) {
    fit.status = ScreenFitStatus::kNonFiniteCost;
  } else if (!std::all_of(result.begin(), result.end(), [](double x) { return std::isfinite(x); })) {
    fit.status = ScreenFitStatus::kNonFiniteLocation;
  } else if (!(HorizontalEdge(result.data()).cross(VerticalEdge(result.data())).norm() > 0)) {
    fit.status = ScreenFitStatus::kDegenerateEdges;
  } else if (!(FitDeterminacy(samples, fit.location) >= kUndeterminedBelow)) {
    fit.status = ScreenFitStatus::kUndetermined;
  } else {
    fit.status = ScreenFitStatus::kOk;
  }
  return fit;
}
