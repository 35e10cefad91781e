/*
 * Evaluates a quadratic space curve from its coefficient vectors a, b and c: its derivative, unit
 * tangent and Frenet frame. It also extrapolates a position from three timed samples. The frame
 * functions build on QuadraticDerivative, and the matrix form packs QuadraticFrame's three vectors
 * as columns.
 */
#include "locator/utils/QuadraticCurve.h"

#include <Eigen/Geometry>

Eigen::Vector3d QuadraticPoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                               const Eigen::Vector3d& c, double t) {
  return a * (t * t) + b * t + c;
}

Eigen::Vector3d QuadraticDerivative(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    const Eigen::Vector3d& /*c*/, double t) {
  return 2.0 * t * a + b;
}

Eigen::Vector3d QuadraticTangent(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 const Eigen::Vector3d& c, double t) {
  return QuadraticDerivative(a, b, c, t).normalized();
}

void QuadraticFrame(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                    double t, Eigen::Vector3d& tangent, Eigen::Vector3d& normal,
                    Eigen::Vector3d& binormal) {
  const Eigen::Vector3d velocity = QuadraticDerivative(a, b, c, t);
  // r'' = 2a at every t.
  const Eigen::Vector3d acceleration = 2.0 * a;
  tangent = velocity.normalized();
  // v x (r'' x v) = r'' |v|^2 - v (v . r''), the part of r'' across v; e.g. a = (0, 1, 0), b = (1,
  // 0, 0), t = 0 give T = (1, 0, 0), N = (0, 1, 0), B = (0, 0, 1).
  normal = velocity.cross(acceleration.cross(velocity)).normalized();
  binormal = tangent.cross(normal);
}

Eigen::Matrix4d QuadraticFrameMatrix4(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                      const Eigen::Vector3d& c, double t) {
  Eigen::Vector3d tangent, normal, binormal;
  QuadraticFrame(a, b, c, t, tangent, normal, binormal);
  // Starting from zero leaves the fourth column and the bottom row zero, apart from m(3, 3).
  Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
  m.block<3, 1>(0, 0) = binormal;
  m.block<3, 1>(0, 1) = normal;
  m.block<3, 1>(0, 2) = tangent;
  m(3, 3) = 1.0;
  return m;
}

Eigen::Vector3d QuadraticExtrapolate(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                     const Eigen::Vector3d& p2, double t0, double t1, double t2,
                                     double dt) {
  const Eigen::Vector3d velocity = (p0 - p1) / (t0 - t1);
  // Example with x = t^2 at times 2, 1, 0 (positions 4, 1, 0): the interval velocities are 3 and
  // 1, so acc = 2 / 1 = 2, and dt = 1 gives 8 against the curve's 9.
  const Eigen::Vector3d acceleration =
      (velocity - (p1 - p2) / (t1 - t2)) / (((t0 - t1) + (t1 - t2)) / 2.0);
  return p0 + dt * velocity + (dt * dt / 2.0) * acceleration;
}
