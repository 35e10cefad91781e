#ifndef CLIENT_INTERNAL_SCREENIMPLEMENTATION_H
#define CLIENT_INTERNAL_SCREENIMPLEMENTATION_H

#include <cstdint>

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

// A located screen: the rectangle spanned by a horizontal and a vertical edge
// vector from its bottom-left corner, in device millimetres, with its unit
// normal (horizontal x vertical, normalised). A point on the plane is
// corner + s * horizontal + r * vertical; (s, r) are its screen coordinates,
// 0 to 1 across the width and up the height.
//
// Clamping: a clamp ratio c limits s and r to [(1 - c) / 2, (1 + c) / 2], the
// rectangle enlarged about its centre by c (1: the screen itself; 1000:
// practically unclamped). A ratio not above 0.0001, NaN included, counts as
// 0.0001, which pins every coordinate to the centre.
//
// Never fails: what cannot be computed is the vector of three quiet NaNs.
// Geometry is computed in single precision from the float fields.
//
// Threads: immutable after construction; any thread may read it.
class ScreenImplementation : public Interface::Implementation {
 public:
  // The invalid screen: zero vectors (so a zero normal) and id -1.
  ScreenImplementation();
  // `id` is the screen index; a negative one marks an invalid screen. The
  // normal is zero when the edges are parallel or zero.
  ScreenImplementation(const Vector3& bottomLeftCorner, const Vector3& horizontalAxis,
                       const Vector3& verticalAxis, int32_t id);
  ScreenImplementation(const ScreenImplementation&) = default;
  ScreenImplementation& operator=(const ScreenImplementation&) = default;
  ~ScreenImplementation() override;

  const Vector3& GetBottomLeftCorner() const { return corner_; }
  const Vector3& GetHorizontalAxis() const { return horizontal_; }
  const Vector3& GetVerticalAxis() const { return vertical_; }
  const Vector3& GetNormal() const { return normal_; }
  int32_t GetId() const { return id_; }
  bool IsValid() const { return id_ >= 0; }

  // Where the ray from `origin` along `direction` meets the screen's plane,
  // clamped by `clampRatio`: with `normalize` its screen coordinates (s, r, 0),
  // otherwise the clamped point on the plane. The NaN vector when the ray is
  // parallel to the plane (|normal . direction| <= 0.0001, always so for a
  // zero normal) or the plane is not strictly ahead of the origin.
  Vector3 IntersectRay(const Vector3& origin, const Vector3& direction, bool normalize,
                       float clampRatio) const;
  // The orthogonal projection of `point` onto the plane, clamped likewise:
  // (s, r, 0) with `normalize`, else the point. Never NaN for a screen with
  // non-zero axes; the NaN vector when an axis is zero (the invalid screen).
  Vector3 ProjectPoint(const Vector3& point, bool normalize, float clampRatio) const;
  // Signed distance of `point` from the plane, positive on the side the normal
  // points to; 0 for a zero normal.
  float PlaneDistance(const Vector3& point) const;

  // Two integer properties whose meaning this system does not use: always 0.
  // The link controller keeps a screen only when property A is positive.
  int32_t GetPropertyA() const { return 0; }
  int32_t GetPropertyB() const { return 0; }

 private:
  // (s, r) of `point` on the plane, each clamped by `clampRatio`; the result
  // as the caller asked for it.
  Vector3 FromScreenCoordinates(const Vector3& relative, bool normalize, float clampRatio) const;

  Vector3 corner_;
  Vector3 horizontal_;
  Vector3 vertical_;
  Vector3 normal_;
  int32_t id_ = -1;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_SCREENIMPLEMENTATION_H
