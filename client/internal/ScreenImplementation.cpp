/*
 * Maps points and rays in device space onto a screen rectangle given by a corner and two edge
 * vectors. IntersectRay and ProjectPoint both reduce their input to an offset from the corner and
 * pass it to FromScreenCoordinates. That function finds and clamps the screen coordinates, then
 * either returns them or rebuilds the point on the plane. The normal, fixed at construction,
 * decides the ray test and the sign of PlaneDistance.
 */
#include "client/internal/ScreenImplementation.h"

#include <cmath>
#include <limits>

namespace Vorn {
namespace {

Vector3 Plus(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Times(const Vector3& a, float k) { return Vector3(a.x * k, a.y * k, a.z * k); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The normal's direction follows the argument order h × v, so swapping the axes flips the normal
// and the sign of PlaneDistance.
Vector3 Cross(const Vector3& h, const Vector3& v) {
  return Vector3(h.y * v.z - v.y * h.z, v.x * h.z - h.x * v.z, h.x * v.y - h.y * v.x);
}

Vector3 NaNVector() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return Vector3(nan, nan, nan);
}

// Upper bound first, then lower; a NaN coordinate stays NaN.
float Clamp(float value, float lower, float upper) {
  if (value > upper) value = upper;
  if (value < lower) value = lower;
  return value;
}

}  // namespace

ScreenImplementation::ScreenImplementation() = default;

ScreenImplementation::ScreenImplementation(const Vector3& bottomLeftCorner, const Vector3& horizontalAxis,
                                           const Vector3& verticalAxis, int32_t id)
    : corner_(bottomLeftCorner),
      horizontal_(horizontalAxis),
      vertical_(verticalAxis),
      // Normalized gives zero when the cross product has no length.
      normal_(Cross(horizontalAxis, verticalAxis).Normalized()),
      id_(id) {}

ScreenImplementation::~ScreenImplementation() = default;

Vector3 ScreenImplementation::FromScreenCoordinates(const Vector3& relative, bool normalize,
                                                    float clampRatio) const {
  // The comparison also sends NaN to the smallest ratio.
  const float ratio = clampRatio > 0.0001f ? clampRatio : 0.0001f;
  // Ratio 1 gives [0, 1], the screen itself; ratio 3 gives [-1, 2], a range three times as wide
  // about the same centre.
  const float lower = (1.0f - ratio) / 2.0f;
  const float upper = (1.0f + ratio) / 2.0f;
  // Each coordinate is the offset's projection on an axis over that axis's squared length:
  // horizontal (400, 0, 0) and offset (100, 50, 0) give s = 40000 / 160000 = 0.25.
  const float s = Clamp(Dot(relative, horizontal_) / Dot(horizontal_, horizontal_), lower, upper);
  const float r = Clamp(Dot(relative, vertical_) / Dot(vertical_, vertical_), lower, upper);
  if (normalize) return Vector3(s, r, 0.0f);
  return Plus(Plus(corner_, Times(horizontal_, s)), Times(vertical_, r));
}

Vector3 ScreenImplementation::IntersectRay(const Vector3& origin, const Vector3& direction, bool normalize,
                                           float clampRatio) const {
  const float den = Dot(normal_, direction);
  if (std::fabs(den) <= 0.0001f) return NaNVector();
  // t is the ray parameter at the plane: normal (0, 0, 1), corner at z = 0, origin at z = 500 and
  // direction (0, 0, -1) give den = -1 and t = -500 / -1 = 500, so the hit lies at z = 0.
  const float t = Dot(normal_, Minus(corner_, origin)) / den;
  if (t <= 0.0f) return NaNVector();
  const Vector3 hit = Plus(origin, Times(direction, t));
  return FromScreenCoordinates(Minus(hit, corner_), normalize, clampRatio);
}

Vector3 ScreenImplementation::ProjectPoint(const Vector3& point, bool normalize, float clampRatio) const {
  // A component along the normal changes nothing: both axes are perpendicular
  // to it. Zero axes would divide 0 by 0; say so plainly instead.
  if (!(Dot(horizontal_, horizontal_) > 0.0f) || !(Dot(vertical_, vertical_) > 0.0f)) return NaNVector();
  return FromScreenCoordinates(Minus(point, corner_), normalize, clampRatio);
}

float ScreenImplementation::PlaneDistance(const Vector3& point) const {
  return Dot(Minus(point, corner_), normal_);
}

}  // namespace Vorn
