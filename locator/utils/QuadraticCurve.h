#ifndef LOCATOR_UTILS_QUADRATICCURVE_H
#define LOCATOR_UTILS_QUADRATICCURVE_H

#include <Eigen/Core>

// The quadratic space curve r(t) = a t^2 + b t + c and its moving frame, and
// quadratic extrapolation from three timed samples.
//
// Normalising a zero vector gives the zero vector (no NaN): on a straight
// stretch (r'' parallel to r') the normal and binormal are zero, and where
// r' = 0 the tangent is zero too. All functions are pure, thread-safe and
// never throw.

// a t^2 + b t + c.
Eigen::Vector3d QuadraticPoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                               const Eigen::Vector3d& c, double t);

// r'(t) = 2 a t + b. c does not enter; it is taken for symmetry with the rest.
Eigen::Vector3d QuadraticDerivative(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    const Eigen::Vector3d& c, double t);

// The unit tangent r'(t) / |r'(t)|.
Eigen::Vector3d QuadraticTangent(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 const Eigen::Vector3d& c, double t);

// The Frenet frame at t: tangent T = normalised(r'), principal normal
// N = normalised(r' x (r'' x r')) (towards the inside of the bend) and
// binormal B = T x N; a right-handed orthonormal triple where the curve bends.
void QuadraticFrame(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                    double t, Eigen::Vector3d& tangent, Eigen::Vector3d& normal,
                    Eigen::Vector3d& binormal);

// The 4 x 4 matrix with columns (B, 0), (N, 0), (T, 0) and (0, 0, 0, 1), from
// QuadraticFrame.
Eigen::Matrix4d QuadraticFrameMatrix4(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                      const Eigen::Vector3d& c, double t);

// Extrapolates dt beyond the newest sample p0 (taken at t0) from p1 and p2
// (taken at t1 and t2): p0 + dt v + dt^2 / 2 acc, with v the mean velocity of
// the last interval, (p0 - p1) / (t0 - t1), and acc the change between the
// two intervals' mean velocities over half the whole span. Exact for uniform
// motion; under constant acceleration v lags by half an interval. Requires
// three distinct times.
Eigen::Vector3d QuadraticExtrapolate(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                     const Eigen::Vector3d& p2, double t0, double t1, double t2,
                                     double dt);

#endif  // LOCATOR_UTILS_QUADRATICCURVE_H
