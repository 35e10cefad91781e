#ifndef LOCATOR_UTILS_STATISTICS_H
#define LOCATOR_UTILS_STATISTICS_H

#include <Eigen/Core>

#include <vector>

// Random numbers, normal-distribution formulas, low-discrepancy sequences and
// two small least-squares fits.
//
// Threads: every function but GaussianRandom is pure and may be called from any
// thread. GaussianRandom draws from the C library's rand(), whose single
// process-wide state srand() seeds; concurrent callers interleave one sequence.
// No function throws, except PolynomialFit, which lets std::bad_alloc pass.

// A normally distributed number by the Box-Muller transform of two successive
// rand() values r1, r2 (in this order):
//   mean + sd * sqrt(-2 ln((r1 + 1) / 2^31)) * cos(2 pi (r2 + 1) / 2^31).
// With glibc's RAND_MAX (2^31 - 1) both quotients lie in (0, 1], so the result
// is always finite.
double GaussianRandom(double mean, double sd);

// Writes `count` points evenly spaced on a circle of `radius` about the origin,
// starting at (radius, 0) and turning counter-clockwise: for point i the angle
// is i / count * 2 pi, computed in single precision. Writes nothing when
// count <= 0; otherwise xs and ys must hold count floats each.
void CirclePoints(float* xs, float* ys, float radius, int count);

// A fall-off weight: a / 0.05 below a = 0.05 (rising from 0 at a = 0), and
// (1 - a^2)^power from a = 0.05 on. Not continuous at 0.05 (1 just below,
// 0.9975^power at it).
double RampFalloff(double a, double power);

// The inverse of the standard normal distribution function by a three-region
// rational approximation (relative error below 1.2e-9), without a refinement
// step. p <= 0 gives -DBL_MAX, p >= 1 gives +DBL_MAX, p = 0.5 gives 0; a NaN p
// gives NaN.
double InverseNormalCdf(double p);

// The normal density exp(-z^2 / 2) / (sd sqrt(2 pi)), z = (x - mean) / sd.
// Requires sd > 0 (sd = 0 divides by zero).
double NormalPdf(double x, double mean, double sd);

// The normal distribution function 0.5 (1 + sign(z) erf(|z| / sqrt 2)) with
// z = (x - mean) / sd, erf by a five-term rational approximation (absolute
// error below 1.5e-7, so below 7.5e-8 here). Requires sd > 0.
double NormalCdf(double x, double mean, double sd);

// The standard normal density exp(-x^2 / 2) / sqrt(2 pi).
double StandardNormalPdf(double x);

// Turns two uniform numbers into two independent standard normal ones:
// r = sqrt(-2 ln u1); u1 := r cos(2 pi u2); u2 := r sin(2 pi u2).
// Requires 0 < u1 <= 1 (u1 = 0 gives infinities).
void BoxMullerInPlace(double& u1, double& u2);

// Turns two uniform numbers in [0, 1] into a point uniformly distributed over
// the unit disc: r = sqrt(u1); u1 := r cos(2 pi u2); u2 := r sin(2 pi u2).
void UniformDiskInPlace(double& u1, double& u2);

// The van der Corput radical inverse of n in `base`: the base-b digits of n,
// least significant first, mirrored behind the radix point
// (RadicalInverse(1, 2) = 0.5, (2, 2) = 0.25, (3, 2) = 0.75).
// Returns 0 for n <= 0 and for a base below 2, where digits are not defined.
double RadicalInverse(int n, int base);

// The radical inverse with digit k shifted by k: the sum over k = 0, 1, ... of
// ((a_k + k) mod base) * base^-(k+1), a_0 = a, a_(k+1) = a_k / base (integer
// division). The sum continues past the digits of a (so a = 0 gives a non-zero
// value) and stops after the first k at which adding base^-(k+1) no longer
// changes it. Requires a >= 0; returns 0 for a base below 2.
double ShiftedRadicalInverse(int a, int base);

// Taubin's algebraic circle fit of `count` 2-D points. Returns the radius and
// writes the centre. Returns 0 and leaves `centre` untouched when there is no
// circle to fit: count < 1, all points equal, or the points collinear (in
// exact arithmetic), or whenever the fit would produce a non-finite number.
double FitCircle2D(const Eigen::Vector2d* points, int count, Eigen::Vector2d& centre);

// Least-squares polynomial fit y ~ c_0 x^degree + c_1 x^(degree-1) + ... +
// c_degree by Householder QR of the Vandermonde matrix. `coefficients` is
// resized to degree + 1, highest power first (emptied when degree < 0).
// Uses the first min(xs.size(), ys.size()) samples. When the fit is not unique
// (fewer than degree + 1 distinct x values, including fewer samples than
// coefficients) the result is the minimum-norm least-squares solution; no
// samples give all zeros. Throws std::bad_alloc when the matrix cannot be
// allocated.
void PolynomialFit(const std::vector<double>& xs, const std::vector<double>& ys, int degree,
                   std::vector<double>& coefficients);

#endif  // LOCATOR_UTILS_STATISTICS_H
