#include "locator/fit/ScreenFit.h"

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

// A sample the fit can use at all: a finite tip, a finite non-zero direction
// and a finite target. Any other sample is unsolvable for every candidate.
bool Solvable(const PointingSample& sample) {
  return sample.tip.allFinite() && sample.direction.allFinite() &&
         !sample.direction.isZero(0) && std::isfinite(sample.targetX) &&
         std::isfinite(sample.targetY);
}

// The residual of one sample against the corner o, the edge u and the already
// turned edge w. Solves [d | u | w] (t, a, b) = T - o by LU decomposition with
// partial (row) pivoting: the pivot is the first row of largest magnitude and
// the multipliers are divided by it (the operations and their order of Eigen's fixed-size PartialPivLU, written
// out because only a and b are needed and the general solver is several times
// slower). A zero pivot is kept, so a singular system gives an infinite or NaN
// residual.
double Residual(const PointingSample& sample, const Vector3d& o, const Vector3d& u,
                const Vector3d& w) {
  if (!Solvable(sample)) return std::numeric_limits<double>::infinity();
  const Vector3d& d = sample.direction;
  double m[3][3] = {{d[0], u[0], w[0]}, {d[1], u[1], w[1]}, {d[2], u[2], w[2]}};
  double r[3] = {sample.tip[0] - o[0], sample.tip[1] - o[1], sample.tip[2] - o[2]};
  for (int k = 0; k < 2; ++k) {
    int pivot = k;
    double biggest = std::abs(m[k][k]);
    for (int i = k + 1; i < 3; ++i) {
      if (std::abs(m[i][k]) > biggest) {
        biggest = std::abs(m[i][k]);
        pivot = i;
      }
    }
    if (biggest != 0) {
      if (pivot != k) {
        std::swap(m[k], m[pivot]);
        std::swap(r[k], r[pivot]);
      }
      for (int i = k + 1; i < 3; ++i) m[i][k] /= m[k][k];
    }
    for (int i = k + 1; i < 3; ++i)
      for (int j = k + 1; j < 3; ++j) m[i][j] -= m[i][k] * m[k][j];
  }

  // Forward substitution with the unit lower factor, row by row, then b and a.
  const double y1 = r[1] - m[1][0] * r[0];
  const double y2 = r[2] - (m[2][0] * r[0] + m[2][1] * y1);
  const double b = y2 / m[2][2];
  const double a = (y1 - m[1][2] * b) / m[1][1];

  const double dx = a - sample.targetX;
  const double dy = b - sample.targetY;
  return dx * dx + dy * dy;
}

// The floor(N/2) + 1 samples that TrimmedCost counts at `location`, smallest
// residual first (unsolvable ones count as infinitely bad).
std::vector<std::size_t> CountedSamples(const std::vector<PointingSample>& samples,
                                        const double* location) {
  const std::size_t n = samples.size();
  std::vector<std::pair<double, std::size_t>> ranked(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = SampleResidual(samples, location, i);
    ranked[i] = {std::isnan(r) ? std::numeric_limits<double>::infinity() : r, i};
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::size_t> counted(std::min(n, n / 2 + 1));
  for (std::size_t k = 0; k < counted.size(); ++k) counted[k] = ranked[k].second;
  return counted;
}

// A regular simplex of circumradius `radius` centred at 0: all coordinates
// start at 0, vertices 0 and 1 get coordinate 0 = +-radius, and each further
// dimension k scales the coordinates so far to keep the radius and adds the
// vertex k + 1 on its own axis.
Simplex RegularSimplex(double radius) {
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
  return simplex;
}

// A fresh simplex for a further run from `point`: the regular simplex of
// circumradius kRestartRadius moved so that its vertex 0 is `point`. Keeping
// the point as a vertex means the run can only end at or below its cost; the
// size only has to be small against a screen and large against rounding, and
// the fit's figures hardly change between 0.1 mm and 20 mm.
constexpr double kRestartRadius = 1.0;

Simplex SimplexFrom(const SimplexVertex& point) {
  Simplex simplex = RegularSimplex(kRestartRadius);
  const SimplexVertex first = simplex[0];
  for (SimplexVertex& vertex : simplex)
    for (int j = 0; j < kSimplexDimension; ++j) vertex[j] = point[j] + (vertex[j] - first[j]);
  return simplex;
}

// The location whose points (tx, ty) lie nearest, in the least-squares sense,
// to the lines of the samples listed in `use`. A line T + t d holds the point
// p = o + tx u + ty v when P (p - T) = 0 with P = I - d d^T / (d . d): two
// independent equations, linear in the nine numbers. Nothing ties v to u
// here, so the result is the best parallelogram, which the cost then treats
// as it treats any candidate. False when the equations leave no finite
// solution.
bool LeastSquaresLocation(const std::vector<PointingSample>& samples,
                          const std::vector<std::size_t>& use, SimplexVertex& location) {
  using Matrix9d = Eigen::Matrix<double, 9, 9>;
  using Vector9d = Eigen::Matrix<double, 9, 1>;
  Matrix9d normal = Matrix9d::Zero();
  Vector9d right = Vector9d::Zero();
  for (std::size_t i : use) {
    const PointingSample& sample = samples[i];
    const Vector3d& d = sample.direction;
    const Eigen::Matrix3d P = Eigen::Matrix3d::Identity() - d * d.transpose() / d.squaredNorm();
    const Vector3d PT = P * sample.tip;
    const double weight[3] = {1, sample.targetX, sample.targetY};
    for (int r = 0; r < 3; ++r) {
      right.segment<3>(3 * r) += weight[r] * PT;
      for (int c = 0; c < 3; ++c) normal.block<3, 3>(3 * r, 3 * c) += weight[r] * weight[c] * P;
    }
  }
  const Eigen::LDLT<Matrix9d> ldlt(normal);
  if (ldlt.info() != Eigen::Success) return false;
  const Vector9d x = ldlt.solve(right);
  if (!x.allFinite()) return false;
  for (int k = 0; k < kSimplexDimension; ++k) location[k] = x[k];
  return true;
}

// Refits after trimming, at most this many times.
constexpr int kMaxTrimSteps = 10;

// A closed-form start for the minimiser, trimmed as the cost is: the
// least-squares location of the solvable samples, then again and again of the
// floor(N/2) + 1 samples whose residuals (as the cost measures them) are the
// smallest at the location before, until that set no longer changes. A few
// bad samples thus pull the start no further than they pull the cost. False
// when no least-squares location exists.
bool TrimmedLeastSquaresStart(const std::vector<PointingSample>& samples, SimplexVertex& start) {
  std::vector<std::size_t> use;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (Solvable(samples[i])) use.push_back(i);
  if (!LeastSquaresLocation(samples, use, start)) return false;

  for (int step = 0; step < kMaxTrimSteps; ++step) {
    std::vector<std::size_t> smallest = CountedSamples(samples, start.data());
    std::sort(smallest.begin(), smallest.end());
    if (smallest == use) break;
    use = std::move(smallest);
    SimplexVertex refit;
    if (!LeastSquaresLocation(samples, use, refit)) break;
    start = refit;
  }
  return true;
}

// The best vertex of a finished minimiser run.
struct RunResult {
  SimplexVertex at{};
  double cost = std::numeric_limits<double>::infinity();
};

// One minimiser run from `simplex`; adds its passes and evaluations to `fit`.
// False, without running, when no vertex has a finite cost: such a simplex
// cannot be ordered, and the loop would only shrink it pass after pass.
bool MinimiseFrom(const SimplexSettings& settings, Simplex simplex, ScreenFit& fit,
                  RunResult& result) {
  SimplexValues values;
  for (int i = 0; i < kSimplexVertices; ++i) values[i] = settings.objective(simplex[i].data(), settings.userData);
  fit.evaluations += kSimplexVertices;
  ++fit.runs;
  if (std::none_of(values.begin(), values.end(), [](double f) { return std::isfinite(f); })) return false;
  const SimplexRun run = SimplexMinimise(settings, simplex, values);
  fit.passes += run.passes;
  fit.evaluations += run.evaluations;
  result.at = simplex[0];
  result.cost = values[0];
  return true;
}

// Further runs from the best point so far, at most this many.
constexpr int kMaxRestarts = 20;

}  // namespace

double SampleResidual(const std::vector<PointingSample>& samples, const double* location,
                      std::size_t index) {
  const Vector3d u = HorizontalEdge(location);
  return Residual(samples[index], Origin(location), u,
                  PerpendicularVerticalEdge(u, VerticalEdge(location)));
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

  const Vector3d o = Origin(location);
  const Vector3d u = HorizontalEdge(location);
  const Vector3d w = PerpendicularVerticalEdge(u, VerticalEdge(location));
  for (std::size_t i = 0; i < n; ++i) {
    const double r = Residual(samples[i], o, u, w);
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
  Simplex simplex = RegularSimplex(50);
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

  const std::vector<std::size_t> counted = CountedSamples(samples, p);

  // Rows (a, b) of each counted sample: M (t, a, b) = T - o with
  // M = [d | u | v'] gives d(t, a, b) = -M^-1 (do + a du + b dv').
  Eigen::MatrixXd jacobian(2 * counted.size(), 9);
  for (std::size_t k = 0; k < counted.size(); ++k) {
    const PointingSample& sample = samples[counted[k]];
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

ScreenFit FitScreenLocation(const std::vector<PointingSample>& samples, ScreenFitSearch search) {
  ScreenFit fit;
  if (samples.empty()) return fit;

  // With fewer solvable samples than the cost counts, every candidate costs
  // infinity: there is nothing to search.
  const std::size_t counted = samples.size() / 2 + 1;
  if (static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), Solvable)) < counted) {
    fit.cost = std::numeric_limits<double>::infinity();
    fit.location.assign(kSimplexDimension, std::numeric_limits<double>::quiet_NaN());
    fit.status = ScreenFitStatus::kNonFiniteCost;
    return fit;
  }

  SimplexSettings settings;
  settings.objective = &Objective;
  settings.userData = &samples;
  const double tolerance = settings.tolerance;

  // The plain procedure: one run from the fixed start.
  RunResult best;
  const bool fromStart = MinimiseFrom(settings, ScreenFitStartSimplex(), fit, best);

  if (search == ScreenFitSearch::kToTheMinimum) {
    // A run from the closed-form start. When it ends where the first run
    // ended, two runs from unrelated starts agree: that is the minimum.
    // Otherwise the better end is tried again with a fresh simplex until a
    // run no longer lowers the cost, which also frees a simplex that has
    // collapsed short of the minimum. Only a cost lower by more than the
    // tolerance replaces a result, so a first run that ended at the minimum
    // stands as it is.
    bool agreed = false;
    SimplexVertex start;
    RunResult second;
    if (TrimmedLeastSquaresStart(samples, start) && MinimiseFrom(settings, SimplexFrom(start), fit, second)) {
      agreed = fromStart && std::abs(second.cost - best.cost) <= tolerance;
      if (second.cost < best.cost - tolerance) best = second;
    }
    for (int restart = 0; !agreed && std::isfinite(best.cost) && restart < kMaxRestarts; ++restart) {
      RunResult again;
      if (!MinimiseFrom(settings, SimplexFrom(best.at), fit, again) ||
          !(again.cost < best.cost - tolerance))
        break;
      best = again;
    }
  }

  fit.cost = best.cost;
  SimplexVertex result = best.at;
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
