#include "locator/utils/Statistics.h"

#include <Eigen/QR>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInvSqrtTwoPi = 0.3989422804014327;
constexpr double kTwoTo31 = 2147483648.0;

// erf(x) for x >= 0 with a maximum absolute error of 1.5e-7.
double ErfApprox(double x) {
  constexpr double p = 0.3275911;
  constexpr double a1 = 0.254829592;
  constexpr double a2 = -0.284496736;
  constexpr double a3 = 1.421413741;
  constexpr double a4 = -1.453152027;
  constexpr double a5 = 1.061405429;
  const double t = 1.0 / (1.0 + p * x);
  const double poly = ((((a5 * t + a4) * t + a3) * t + a2) * t + a1) * t;
  return 1.0 - poly * std::exp(-x * x);
}

}  // namespace

double GaussianRandom(double mean, double sd) {
  // Two statements: the order of the draws is part of the result.
  const int r1 = std::rand();
  const int r2 = std::rand();
  const double u1 = (static_cast<double>(r1) + 1.0) / kTwoTo31;
  const double u2 = (static_cast<double>(r2) + 1.0) / kTwoTo31;
  return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

void CirclePoints(float* xs, float* ys, float radius, int count) {
  constexpr float kTwoPiF = 6.28318530717958647692f;
  for (int i = 0; i < count; ++i) {
    const float angle = static_cast<float>(i) / static_cast<float>(count) * kTwoPiF;
    xs[i] = radius * std::cos(angle);
    ys[i] = radius * std::sin(angle);
  }
}

double RampFalloff(double a, double power) {
  if (a < 0.05) return 1.0 - (0.05 - a) / 0.05;
  return std::pow(1.0 - a * a, power);
}

double InverseNormalCdf(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double kLow = 0.02425;
  constexpr double kHigh = 1.0 - kLow;

  if (p <= 0.0) return -DBL_MAX;
  if (p >= 1.0) return DBL_MAX;
  const auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  };
  if (p < kLow) return tail(std::sqrt(-2.0 * std::log(p)));
  if (p <= kHigh) {
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  // Upper tail; a NaN p lands here too and stays NaN.
  return -tail(std::sqrt(-2.0 * std::log(1.0 - p)));
}

double NormalPdf(double x, double mean, double sd) {
  const double z = (x - mean) / sd;
  return std::exp(-z * z / 2.0) * kInvSqrtTwoPi / sd;
}

double NormalCdf(double x, double mean, double sd) {
  const double z = (x - mean) / sd;
  const double sign = z < 0.0 ? -1.0 : 1.0;
  // The divisor is the 12-digit value the published tables were made with;
  // the nearest double to sqrt(2) would move results by up to 1e-12.
  return 0.5 * (1.0 + sign * ErfApprox(std::fabs(z) / 1.41421356237));
}

double StandardNormalPdf(double x) {
  return std::exp(-x * x / 2.0) * kInvSqrtTwoPi;
}

void BoxMullerInPlace(double& u1, double& u2) {
  const double r = std::sqrt(-2.0 * std::log(u1));
  const double angle = 2.0 * kPi * u2;
  u1 = r * std::cos(angle);
  u2 = r * std::sin(angle);
}

void UniformDiskInPlace(double& u1, double& u2) {
  const double r = std::sqrt(u1);
  const double angle = 2.0 * kPi * u2;
  u1 = r * std::cos(angle);
  u2 = r * std::sin(angle);
}

// The digit steps use integer division: the floating-point form
// trunc(n * (1.0 / base)) rounds n = base to 0 for bases such as 49, whose
// reciprocal is stored slightly too small, and then emits a digit equal to the
// base.
double RadicalInverse(int n, int base) {
  if (n <= 0 || base < 2) return 0.0;
  const double inv_base = 1.0 / base;
  double factor = inv_base;
  double sum = 0.0;
  while (n > 0) {
    const int next = n / base;
    sum += (n - next * base) * factor;
    factor *= inv_base;
    n = next;
  }
  return sum;
}

double ShiftedRadicalInverse(int a, int base) {
  if (base < 2) return 0.0;
  const double inv_base = 1.0 / base;
  double factor = inv_base;
  double sum = 0.0;
  // k only matters modulo base; keeping it reduced avoids overflow.
  for (int k = 0;; k = (k + 1) % base) {
    sum += ((a % base + k) % base) * factor;
    // Terminates: factor shrinks geometrically and underflows to 0 at worst.
    if (sum + factor == sum) break;
    a /= base;
    factor *= inv_base;
  }
  return sum;
}

double FitCircle2D(const Eigen::Vector2d* points, int count, Eigen::Vector2d& centre) {
  if (count < 1) return 0.0;

  Eigen::Vector2d mean = Eigen::Vector2d::Zero();
  for (int i = 0; i < count; ++i) mean += points[i];
  mean /= count;

  double mxx = 0, myy = 0, mxy = 0, mxz = 0, myz = 0, mzz = 0;
  for (int i = 0; i < count; ++i) {
    const double x = points[i].x() - mean.x();
    const double y = points[i].y() - mean.y();
    const double z = x * x + y * y;
    mxx += x * x;
    myy += y * y;
    mxy += x * y;
    mxz += x * z;
    myz += y * z;
    mzz += z * z;
  }
  mxx /= count;
  myy /= count;
  mxy /= count;
  mxz /= count;
  myz /= count;
  mzz /= count;

  const double mz = mxx + myy;
  if (mz == 0.0) return 0.0;  // every point the same: no circle
  const double cov = mxx * myy - mxy * mxy;
  const double a3 = 4.0 * mz;
  const double a2 = -3.0 * mz * mz - mzz;
  const double a1 = mzz * mz + 4.0 * cov * mz - mxz * mxz - myz * myz - mz * mz * mz;
  const double a0 = mxz * mxz * myy + myz * myz * mxx - mzz * cov - 2.0 * mxz * myz * mxy +
                    mz * mz * cov;

  // Newton's method for the smallest root of the characteristic polynomial,
  // from 0, giving up (root 0) as soon as the polynomial grows.
  double x = 0.0;
  double y_prev = 1e20;
  for (int step = 0; step < 20; ++step) {
    const double y = a0 + x * (a1 + x * (a2 + x * a3));
    if (std::fabs(y) > std::fabs(y_prev)) {
      x = 0.0;
      break;
    }
    y_prev = y;
    const double dy = a1 + x * (2.0 * a2 + 3.0 * a3 * x);
    if (dy == 0.0) break;
    const double x_new = x - y / dy;
    if (std::fabs((x_new - x) / x_new) < 1e-12) {
      x = x_new;
      break;
    }
    x = std::max(x_new, 0.0);
  }

  const double det = x * x - x * mz + cov;
  if (det == 0.0) return 0.0;  // collinear points: the circle is a line
  const Eigen::Vector2d offset((mxz * (myy - x) - myz * mxy) / (2.0 * det),
                               (myz * (mxx - x) - mxz * mxy) / (2.0 * det));
  const double radius = std::sqrt(offset.squaredNorm() + mz);
  const Eigen::Vector2d fitted = mean + offset;
  if (!std::isfinite(radius) || !fitted.allFinite()) return 0.0;
  centre = fitted;
  return radius;
}

void PolynomialFit(const std::vector<double>& xs, const std::vector<double>& ys, int degree,
                   std::vector<double>& coefficients) {
  coefficients.clear();
  if (degree < 0) return;
  const Eigen::Index columns = static_cast<Eigen::Index>(degree) + 1;
  const Eigen::Index rows = static_cast<Eigen::Index>(std::min(xs.size(), ys.size()));

  // Columns x^degree down to x^0, filled from the right.
  Eigen::MatrixXd vandermonde(rows, columns);
  Eigen::VectorXd rhs(rows);
  for (Eigen::Index i = 0; i < rows; ++i) {
    double power = 1.0;
    for (Eigen::Index j = columns - 1; j >= 0; --j) {
      vandermonde(i, j) = power;
      power *= xs[static_cast<std::size_t>(i)];
    }
    rhs(i) = ys[static_cast<std::size_t>(i)];
  }

  // Householder QR gives the least-squares solution when it is unique: at
  // least degree + 1 distinct x. Otherwise its triangular solve divides by
  // (nearly) zero, so take the minimum-norm solution, one of the equally good
  // fits and the only canonical one.
  std::vector<double> distinct;
  distinct.reserve(static_cast<std::size_t>(rows));
  for (Eigen::Index i = 0; i < rows; ++i) {
    const double x = xs[static_cast<std::size_t>(i)];
    if (!std::isnan(x)) distinct.push_back(x);  // NaN would break the sort
  }
  std::sort(distinct.begin(), distinct.end());
  const auto distinct_count =
      static_cast<Eigen::Index>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());

  Eigen::VectorXd solution;
  if (distinct_count >= columns) {
    solution = vandermonde.householderQr().solve(rhs);
  } else if (rows == 0) {
    solution = Eigen::VectorXd::Zero(columns);
  } else {
    solution = vandermonde.completeOrthogonalDecomposition().solve(rhs);
  }
  coefficients.assign(solution.data(), solution.data() + solution.size());
}
