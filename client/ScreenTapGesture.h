#ifndef CLIENT_SCREENTAPGESTURE_H
#define CLIENT_SCREENTAPGESTURE_H

#include "client/Gesture.h"
#include "client/Vector3.h"

namespace Vorn {

// A screen tap gesture (type 5). Adds no data to Gesture. The vectors and
// measures are carried from the service unchanged; GetPointable is the
// frame's pointable that the gesture names first (the invalid pointable when
// it names none, names -1, or names one the frame lacks).
class ScreenTapGesture : public Gesture {
 public:
  // A copy of the invalid gesture.
  ScreenTapGesture();
  // The same record when `gesture` has type 5, otherwise the invalid
  // gesture (whose GetType is -1).
  explicit ScreenTapGesture(const Gesture& gesture);
  ~ScreenTapGesture() override;

  Vector3 GetVectorB() const;
  Vector3 GetVectorA() const;
  float GetMeasureA() const;
  Pointable GetPointable() const;
};

}  // namespace Vorn

#endif  // CLIENT_SCREENTAPGESTURE_H
