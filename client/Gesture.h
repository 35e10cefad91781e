#ifndef CLIENT_GESTURE_H
#define CLIENT_GESTURE_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "client/HandList.h"
#include "client/Interface.h"
#include "client/PointableList.h"

namespace Vorn {

class Frame;
class GestureImplementation;

// A movement pattern the tracking service recognised in one frame. Type codes:
// 1 swipe, 4 circle, 5 screen tap, 6 key tap; -1 for an invalid gesture or a
// kind this library does not know. State codes 1, 2, 3, or -1. The handle
// shares ownership of its frame. The four kinds (CircleGesture, ...) read the
// same record and expose the fields that mean something for them.
//
// Never fails: the invalid gesture (type, state and id -1) answers with zero
// vectors, 0 and empty lists.
//
// Threads: any thread may read a gesture; see Interface for copies.
class Gesture : public Interface {
 public:
  // A copy of the invalid gesture.
  Gesture();
  // A handle on a gesture record inside a frame; takes a share of that frame.
  // Throws std::bad_weak_ptr when no shared pointer owns the frame any more.
  explicit Gesture(const GestureImplementation* record);
  ~Gesture() override;

  int32_t GetType() const;
  int32_t GetState() const;
  int32_t GetId() const;
  // Microseconds since the gesture began.
  int64_t GetDuration() const;
  // The duration in seconds (single precision).
  float GetDurationSeconds() const;
  // The frame this gesture was reported in (an invalid frame for the invalid
  // gesture).
  Frame GetFrame() const;
  // The frame's hands and pointables that the gesture names, in the order it
  // names them; names the frame lacks are left out.
  HandList GetHands() const;
  PointableList GetPointables() const;
  bool IsValid() const;
  // "Gesture Id:5", or "Invalid Gesture" when the type is -1.
  std::string ToString() const;

  // Equal when both are valid and have the same id and state in frames of the
  // same frame id (possibly two different frame objects). The type is not
  // compared. An invalid gesture equals nothing, itself included.
  bool operator==(const Gesture& other) const;
  bool operator!=(const Gesture& other) const;

 protected:
  // A handle of a kind: the same record as `gesture` when its type is
  // `type`, otherwise the invalid gesture.
  Gesture(const Gesture& gesture, int32_t type);
  const GestureImplementation* Record() const;
  // The frame's pointable named first by the gesture, when that id is not -1;
  // otherwise, or when the frame has no such pointable, the invalid one.
  Pointable FirstPointable() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Gesture& gesture);

}  // namespace Vorn

#endif  // CLIENT_GESTURE_H
