#ifndef CLIENT_VECTOR3D_H
#define CLIENT_VECTOR3D_H

namespace Vorn {

// Three doubles: the double-precision geometry of the frame-internal and
// device records. No operations beyond construction and copying.
struct Vector3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vector3d() = default;
  constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

}  // namespace Vorn

#endif  // CLIENT_VECTOR3D_H
