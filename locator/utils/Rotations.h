#ifndef LOCATOR_UTILS_ROTATIONS_H
#define LOCATOR_UTILS_ROTATIONS_H

#include <Eigen/Core>

// Rotation and basis matrices. Matrices are column-major, as Eigen stores
// them: element (row i, column j) of a 3 x 3 matrix is data()[i + 3 j], of a
// 4 x 4 matrix data()[i + 4 j]. Rotations are right-handed: a positive angle
// about z turns x towards y. Output matrices may alias inputs.
// All functions are pure, thread-safe and never throw.

// 4 x 4 rotation by `angle` (radians) about unit `axis`: the upper 3 x 3 block
// is c I + (1 - c) k k^T + s [k]x, element (3, 3) is 1, the rest 0. The axis
// is used as given (not normalised).
Eigen::Matrix4d AxisAngleMatrix4(const Eigen::Vector3d& axis, double angle);

// 4 x 4 identity with v in the first three rows of the fourth column.
Eigen::Matrix4d TranslationMatrix4(const Eigen::Vector3d& v);

// 3 x 3 rotation by `angle` about `axis`, normalised first. A zero axis gives
// the identity.
void AxisAngleMatrix3(double angle, const Eigen::Vector3d& axis, Eigen::Matrix3d& matrix);

// The rotation of a rotation vector w (axis w / |w|, angle |w|), with the
// angle capped at 3.141; the identity when |w|^2 < 1e-10.
Eigen::Matrix3d RotationVectorMatrix3(const Eigen::Vector3d& w);

// The rotation about normalised(a x b) that turns the direction of a onto the
// direction of b. The identity when the unit directions' cross product has a
// squared length below 1e-10: for parallel, opposite or zero vectors.
void RotationBetweenVectors(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            Eigen::Matrix3d& matrix);

// The rotation vector (axis times angle, angle in [0, pi)) of a rotation
// matrix, from x = (trace - 1) / 2 = cos(angle). The identity, and rotations so
// small that rounding puts x at or a little above 1, give the limit of the
// formula (0 for the identity). Returns the zero vector when x < -0.999999
// (within about 0.08 degrees of a half turn, where the axis cannot be read
// from the antisymmetric part) or x > 1.000001 (not a rotation).
Eigen::Vector3d AxisFromRotationMatrix(const Eigen::Matrix3d& r);

// [v]x, the matrix with [v]x w = v x w: rows (0, -z, y), (z, 0, -x), (-y, x, 0).
void CrossProductMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& matrix);
Eigen::Matrix3d CrossProductMatrix(const Eigen::Vector3d& v);

// The matrix whose rows are s = normalised(z x v), s x v and v; for a unit v
// it is orthonormal and takes v onto the z axis. Its determinant is -1 (a
// rotation combined with a reflection), not +1. When v is parallel to the z
// axis (z x v = 0) s is the x axis, which keeps both properties.
Eigen::Matrix3d BasisFromDirection(const Eigen::Vector3d& v);

// Reorders the columns of m cyclically to match the reference axes: of the
// orders (m0, m1, m2), (m1, m2, m0) and (m2, m0, m1) it takes the one with the
// largest sum of squared dot products with the reference's columns in place
// (ties go to the later order), then negates each result column whose dot
// product with its reference column is negative.
void ClosestAxisPermutation(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m,
                            Eigen::Matrix3d& result);

// The same, and also reorders the components of `components` the same way:
// (y, z, x) for the second order, (z, x, y) for the third. Signs are not
// changed.
void ClosestAxisPermutation(const Eigen::Matrix3d& reference, const Eigen::Matrix3d& m,
                            Eigen::Matrix3d& result, Eigen::Vector3d& components);

#endif  // LOCATOR_UTILS_ROTATIONS_H
