#ifndef CLIENT_SCREEN_H
#define CLIENT_SCREEN_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class Pointable;
class ScreenImplementation;

// A located computer screen: a rectangle in device coordinates (millimetres)
// given by its bottom-left corner and its horizontal and vertical edge
// vectors, as the screen locator saves it. Screen coordinates (s, r) run 0 to
// 1 across the width from the left edge and up the height from the bottom.
//
// The clamp ratio c of the intersection and projection limits s and r to
// [(1 - c) / 2, (1 + c) / 2]: 1 keeps results on the screen, 1000 lets hits
// far outside it keep their coordinates; a ratio not above 0.0001 (NaN too)
// pins them to the centre.
//
// Every screen handle made from a record owns a private copy of it: two
// handles made separately are never equal; copies of one handle are.
//
// Never fails: the invalid screen (id -1, zero vectors) answers 0, zero
// vectors, and the NaN vector from the intersection and the projection.
//
// Threads: immutable; any thread may read it.
class Screen : public Interface {
 public:
  // A copy of the invalid screen.
  Screen();
  // A handle owning a copy of `record`.
  explicit Screen(const ScreenImplementation& record);
  ~Screen() override;

  // The screen index; -1 for the invalid screen.
  int32_t GetId() const;
  Vector3 GetBottomLeftCorner() const;
  Vector3 GetHorizontalAxis() const;
  Vector3 GetVerticalAxis() const;
  // Unit normal, horizontal x vertical; zero for parallel or zero edges.
  Vector3 GetNormal() const;

  // Where the ray from `origin` along `direction` meets the screen's plane:
  // with `normalize` its clamped screen coordinates (s, r, 0), otherwise the
  // clamped point on the plane. (NaN, NaN, NaN) when the ray runs parallel to
  // the plane or away from it.
  Vector3 IntersectRay(const Vector3& origin, const Vector3& direction, bool normalize,
                       float clampRatio) const;
  // IntersectRay from the pointable's tip along its direction.
  Vector3 IntersectPointable(const Pointable& pointable, bool normalize, float clampRatio) const;
  // The orthogonal projection of `point` onto the plane, clamped likewise.
  Vector3 ProjectPoint(const Vector3& point, bool normalize, float clampRatio) const;
  // Signed distance from the plane, positive on the side the normal points to.
  float PlaneDistance(const Vector3& point) const;

  // Properties this system does not use: always 0.
  int32_t GetPropertyA() const;
  int32_t GetPropertyB() const;

  // True for an id of 0 or more.
  bool IsValid() const;
  // Four lines, each ended by a line feed:
  //   Screen Id:2
  //   Bottom left corner: (0, 0, 0)
  //   Horizontal axis: (400, 0, 0)
  //   Vertical axis: (0, 250, 0)
  // or "Invalid Screen" without a line feed.
  std::string ToString() const;

  // Equal when both read the same record and it is valid.
  bool operator==(const Screen& other) const;
  bool operator!=(const Screen& other) const;

 private:
  const ScreenImplementation* Record() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Screen& screen);

}  // namespace Vorn

#endif  // CLIENT_SCREEN_H
