#ifndef CLIENT_SWIPEGESTURE_H
#define CLIENT_SWIPEGESTURE_H

#include "client/Gesture.h"
#include "client/Vector3.h"

namespace Vorn {

// A swipe gesture (type 1). Adds no data to Gesture. The vectors and
// measures are carried from the service unchanged; GetPointable is the
// frame's pointable that the gesture names first (the invalid pointable when
// it names none, names -1, or names one the frame lacks).
class SwipeGesture : public Gesture {
 public:
  // A copy of the invalid gesture.
  SwipeGesture();
  // The same record when `gesture` has type 1, otherwise the invalid
  // gesture (whose GetType is -1).
  explicit SwipeGesture(const Gesture& gesture);
  ~SwipeGesture() override;

  Vector3 GetVectorC() const;
  Vector3 GetVectorB() const;
  Vector3 GetVectorA() const;
  float GetMeasureB() const;
  Pointable GetPointable() const;
};

}  // namespace Vorn

#endif  // CLIENT_SWIPEGESTURE_H
