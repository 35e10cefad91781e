#ifndef CLIENT_MATRIX_H
#define CLIENT_MATRIX_H

#include "client/Vector3.h"

namespace Vorn {

// A rotation as four vectors: x axis, y axis, z axis and origin, in this
// order. Default construction gives the identity: unit axes, zero origin.
struct Matrix {
  Vector3 xAxis{1.0f, 0.0f, 0.0f};
  Vector3 yAxis{0.0f, 1.0f, 0.0f};
  Vector3 zAxis{0.0f, 0.0f, 1.0f};
  Vector3 origin{0.0f, 0.0f, 0.0f};

  constexpr Matrix() = default;
  constexpr Matrix(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& o)
      : xAxis(x), yAxis(y), zAxis(z), origin(o) {}

  static constexpr Matrix Identity() { return Matrix(); }
};

}  // namespace Vorn

#endif  // CLIENT_MATRIX_H
