#ifndef CLIENT_KEYTAPGESTURE_H
#define CLIENT_KEYTAPGESTURE_H

#include "client/Gesture.h"
#include "client/Vector3.h"

namespace Vorn {

// A key tap gesture (type 6). Adds no data to Gesture. The vectors and
// measures are carried from the service unchanged; GetPointable is the
// frame's pointable that the gesture names first (the invalid pointable when
// it names none, names -1, or names one the frame lacks).
class KeyTapGesture : public Gesture {
 public:
  // A copy of the invalid gesture.
  KeyTapGesture();
  // The same record when `gesture` has type 6, otherwise the invalid
  // gesture (whose GetType is -1).
  explicit KeyTapGesture(const Gesture& gesture);
  ~KeyTapGesture() override;

  Vector3 GetVectorB() const;
  Vector3 GetVectorA() const;
  float GetMeasureA() const;
  Pointable GetPointable() const;
};

}  // namespace Vorn

#endif  // CLIENT_KEYTAPGESTURE_H
