#ifndef CLIENT_CIRCLEGESTURE_H
#define CLIENT_CIRCLEGESTURE_H

#include "client/Gesture.h"
#include "client/Vector3.h"

namespace Vorn {

// A circle gesture (type 4). Adds no data to Gesture. The vectors and
// measures are carried from the service unchanged; GetPointable is the
// frame's pointable that the gesture names first (the invalid pointable when
// it names none, names -1, or names one the frame lacks).
class CircleGesture : public Gesture {
 public:
  // A copy of the invalid gesture.
  CircleGesture();
  // The same record when `gesture` has type 4, otherwise the invalid
  // gesture (whose GetType is -1).
  explicit CircleGesture(const Gesture& gesture);
  ~CircleGesture() override;

  Pointable GetPointable() const;
  Vector3 GetVectorB() const;
  Vector3 GetVectorA() const;
  float GetMeasureA() const;
  float GetMeasureB() const;
};

}  // namespace Vorn

#endif  // CLIENT_CIRCLEGESTURE_H
