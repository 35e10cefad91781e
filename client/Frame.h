#ifndef CLIENT_FRAME_H
#define CLIENT_FRAME_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "client/CircleGesture.h"
#include "client/Finger.h"
#include "client/FingerList.h"
#include "client/Gesture.h"
#include "client/GestureList.h"
#include "client/Hand.h"
#include "client/HandList.h"
#include "client/InteractionBox.h"
#include "client/Interface.h"
#include "client/KeyTapGesture.h"
#include "client/Pointable.h"
#include "client/PointableList.h"
#include "client/ScreenTapGesture.h"
#include "client/SwipeGesture.h"
#include "client/Tool.h"
#include "client/ToolList.h"

namespace Vorn {

class FrameImplementation;

// One tracking record of the service: its hands, fingers, tools, the
// gestures the attached controllers asked for, and the interaction box. A
// frame is valid when its id is not -1. Hands, pointables and gestures
// obtained from a frame keep it alive.
//
// Never fails: lookups that find nothing return the invalid object of their
// type; every accessor of the invalid frame returns -1, 0 or an empty list.
//
// Threads: a frame's records are built before any other thread can see it
// and are read-only afterwards; any thread may read a frame. See Interface
// for copies.
class Frame : public Interface {
 public:
  // A copy of the invalid frame. The first invalid object of any kind made in
  // the process obtains the local host's link controller (creating it).
  Frame();
  // A handle on a frame implementation that shared pointers own; the first
  // handle made on it builds its records. Throws std::bad_weak_ptr when no
  // shared pointer owns the implementation.
  explicit Frame(FrameImplementation* implementation);
  ~Frame() override;

  int64_t GetId() const;
  // Microseconds, in the service's clock.
  int64_t GetTimestamp() const;
  bool IsValid() const;

  // Lookups by id; the first record with the id wins. GetPointable tries the
  // fingers first, then the tools. GetGesture of a negative id is the invalid
  // gesture. The invalid element of the type when nothing matches.
  Hand GetHand(int32_t id) const;
  Pointable GetPointable(int32_t id) const;
  Finger GetFinger(int32_t id) const;
  Tool GetTool(int32_t id) const;
  Gesture GetGesture(int32_t id) const;

  // New lists in the service's order; GetPointables lists every finger, then
  // every tool.
  HandList GetHands() const;
  PointableList GetPointables() const;
  FingerList GetFingers() const;
  ToolList GetTools() const;
  GestureList GetGestures() const;
  // The gestures of the frames after `since` up to this one, oldest frame
  // first, read from the local host's history as it stands at the call:
  // empty when either frame is invalid or both are the same frame; this
  // frame's own gestures when `since` is its predecessor or when this frame
  // is not in the history. The frames may be given in either order.
  GestureList GetGestures(const Frame& since) const;

  // The frame's interaction box, a private copy; the invalid box when the
  // service sent none.
  InteractionBox GetInteractionBox() const;

  // "Frame Id:42", or "Invalid Frame".
  std::string ToString() const;

  // Equal when both read the same implementation and it is valid; two frames
  // built from equal messages are not equal.
  bool operator==(const Frame& other) const;
  bool operator!=(const Frame& other) const;

 protected:
  FrameImplementation* Impl() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Frame& frame);

}  // namespace Vorn

#endif  // CLIENT_FRAME_H
