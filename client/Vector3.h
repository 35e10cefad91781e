#ifndef CLIENT_VECTOR3_H
#define CLIENT_VECTOR3_H

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace Vorn {

// Three single-precision floats, passed by value throughout the library.
// Positions are device millimetres; directions and normals are unit vectors or
// zero. Any float values are allowed (no invariant). A plain value: no
// locking; concurrent reads are safe.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // "(x, y, z)", each component written as a double with the standard stream
  // defaults (six significant digits, exponent notation for very large or very
  // small magnitudes, no trailing zeros), independent of the global locale:
  // (1, 2.5, -3), (0.5, -1, 1e-07).
  std::string ToString() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << '(' << static_cast<double>(x) << ", " << static_cast<double>(y) << ", "
        << static_cast<double>(z) << ')';
    return out.str();
  }

  // This vector scaled to unit length; the zero vector when its squared length
  // (computed in double) is not above 0, which includes NaN components.
  Vector3 Normalized() const {
    const double dx = x, dy = y, dz = z;
    const double s = dx * dx + dy * dy + dz * dz;
    if (!(s > 0.0)) return Vector3();
    const double k = 1.0 / std::sqrt(s);
    return Vector3(static_cast<float>(dx * k), static_cast<float>(dy * k),
                   static_cast<float>(dz * k));
  }
};

}  // namespace Vorn

#endif  // CLIENT_VECTOR3_H
