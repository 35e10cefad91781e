/*
 * Builds rotation, translation, cross-product and basis matrices with Eigen, and reads a rotation
 * vector back from a rotation matrix. The axis-angle and between-vectors functions all go through
 * the local Rodrigues helper. The ClosestAxisPermutation overloads first pick a cyclic column
 * order with ClosestOrder, then apply it with Permuted.
 */
#include "locator/utils/Rotations.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace {

// Rodrigues' formula for a unit axis.
Eigen::Matrix3d Rodrigues(const Eigen::Vector3d& k, double angle) {
  // Rodrigues assumes a unit k. AxisAngleMatrix3 and RotationBetweenVectors normalise before
  // calling it, while AxisAngleMatrix4 passes its axis as given.
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return c * Eigen::Matrix3d::Identity() + (1.0 - c) * (k * k.transpose()) +
         s * CrossProductMatrix(k);
}

// Index of the cyclic column order that best matches the reference.
int ClosestOrder(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m) {
  double score[3];
  for (int order = 0; order < 3; ++order) {
    score[order] = 0.0;
    for (int j = 0; j < 3; ++j) {
      // For order 1, columns 1, 2, 0 of m are compared with reference columns 0, 1, 2. Squaring
      // the dot product makes a reversed column score like an aligned one.
      const double dot = m.col((j + order) % 3).dot(reference.col(j));
      score[order] += dot * dot;
    }
  }
  // The comparisons are strict, so ties go to the later order: three equal scores return 2.
  if (score[0] > score[1] && score[0] > score[2]) return 0;
  if (score[1] > score[2]) return 1;
  return 2;
}

Eigen::Matrix3d Permuted(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m, int order) {
  Eigen::Matrix3d result;
  for (int j = 0; j < 3; ++j) {
    result.col(j) = m.col((j + order) % 3);
    // Signs are fixed column by column after the order is chosen, so the sign never affects which
    // order wins.
    if (result.col(j).dot(reference.col(j)) < 0.0) result.col(j) = -result.col(j);
  }
  return result;
}

}  // namespace

Eigen::Matrix4d AxisAngleMatrix4(const Eigen::Vector3d& axis, double angle) {
  // Starting from zero leaves the translation column and the bottom row zero apart from (3, 3).
  Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
  m.topLeftCorner<3, 3>() = Rodrigues(axis, angle);
  m(3, 3) = 1.0;
  return m;
}

Eigen::Matrix4d TranslationMatrix4(const Eigen::Vector3d& v) {
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.block<3, 1>(0, 3) = v;
  return m;
}

void AxisAngleMatrix3(double angle, const Eigen::Vector3d& axis, Eigen::Matrix3d& matrix) {
  const double length = axis.norm();
  // Without an axis there is nothing to turn about; c I would scale instead.
  if (length == 0.0) {
    matrix.setIdentity();
    return;
  }
  matrix = Rodrigues(axis / length, angle);
}

Eigen::Matrix3d RotationVectorMatrix3(const Eigen::Vector3d& w) {
  if (w.squaredNorm() < 1e-10) return Eigen::Matrix3d::Identity();
  Eigen::Matrix3d m;
  // AxisAngleMatrix3 normalises w itself, so only the angle is derived here, from |w| capped at
  // 3.141.
  AxisAngleMatrix3(std::min(w.norm(), 3.141), w, m);
  return m;
}

void RotationBetweenVectors(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            Eigen::Matrix3d& matrix) {
  const Eigen::Vector3d ua = a.normalized();
  const Eigen::Vector3d ub = b.normalized();
  const Eigen::Vector3d axis = ua.cross(ub);
  if (axis.squaredNorm() < 1e-10) {
    matrix.setIdentity();
    return;
  }
  // Clamping keeps acos defined when rounding pushes the unit dot product slightly past ±1.
  const double cosine = std::clamp(ua.dot(ub), -1.0, 1.0);
  matrix = Rodrigues(axis.normalized(), std::acos(cosine));
}

Eigen::Vector3d AxisFromRotationMatrix(const Eigen::Matrix3d& r) {
  const double x = (r.trace() - 1.0) / 2.0;
  if (x < -0.999999 || x > 1.000001) return Eigen::Vector3d::Zero();
  // angle / (2 sin(angle)); at the identity, and where rounding puts x just
  // above 1, it takes its limit 1/2 instead of 0/0 or a root of a negative.
  const double sine_squared = 1.0 - x * x;
  const double factor =
      sine_squared > 0.0 ? std::acos(x) / (2.0 * std::sqrt(sine_squared)) : 0.5;
  // The antisymmetric part gives 2 sin(angle) times the axis. For a quarter turn about z, x = 0,
  // factor = pi/4 and the vector (0, 0, 2) becomes (0, 0, pi/2).
  return factor * Eigen::Vector3d(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
}

void CrossProductMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& matrix) {
  matrix << 0.0, -v.z(), v.y(),
            v.z(), 0.0, -v.x(),
            -v.y(), v.x(), 0.0;
}

Eigen::Matrix3d CrossProductMatrix(const Eigen::Vector3d& v) {
  Eigen::Matrix3d m;
  CrossProductMatrix(v, m);
  return m;
}

Eigen::Matrix3d BasisFromDirection(const Eigen::Vector3d& v) {
  Eigen::Vector3d s = Eigen::Vector3d::UnitZ().cross(v);
  if (s.squaredNorm() > 0.0) {
    s.normalize();
  } else {
    s = Eigen::Vector3d::UnitX();
  }
  Eigen::Matrix3d m;
  m.row(0) = s.transpose();
  m.row(1) = s.cross(v).transpose();
  m.row(2) = v.transpose();
  return m;
}

void ClosestAxisPermutation(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m,
                            Eigen::Matrix3d& result) {
  result = Permuted(reference, m, ClosestOrder(reference, m));
}

void ClosestAxisPermutation(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m,
                            Eigen::Matrix3d& result, Eigen::Vector3d& components) {
  const int order = ClosestOrder(reference, m);
  result = Permuted(reference, m, order);
  // The copy is needed because components is both input and output. Without it, the reordering
  // would read entries already overwritten.
  const Eigen::Vector3d v = components;
  components = Eigen::Vector3d(v[order % 3], v[(order + 1) % 3], v[(order + 2) % 3]);
}
