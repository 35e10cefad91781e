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
#include "client/Matrix.h"
#include "client/Pointable.h"
#include "client/PointableList.h"
#include "client/ScreenTapGesture.h"
#include "client/SwipeGesture.h"
#include "client/Tool.h"
#include "client/ToolList.h"
#include "client/Vector3.h"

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

  // Motion of the scene since an earlier frame: the difference of the
  // accumulated translation (device millimetres), rotation and log scale that
  // every frame carries. When either frame is invalid: (0, 0, 0), the
  // identity, angle 0 and scale factor 1.
  Vector3 GetTranslation(const Frame& since) const;
  // The rotation of this frame relative to `since` (axis k is column k of
  // A·Bᵀ, A this frame's accumulated rotation and B since's).
  Matrix GetRotationMatrix(const Frame& since) const;
  // Unit axis of that rotation; (0, 0, 0) for no rotation. A rotation by +θ
  // about +z reads as the axis (0, 0, -1).
  Vector3 GetRotationAxis(const Frame& since) const;
  // Its angle in radians, 0 to π.
  float GetRotationAngle(const Frame& since) const;
  // The angle times the cosine between `axis` and the rotation axis.
  float GetRotationAngle(const Frame& since, const Vector3& axis) const;
  // exp of the difference of the log scales.
  float GetScaleFactor(const Frame& since) const;

  // How likely the recent motion up to this frame, measured since `since`, is
  // a translation, a rotation or a scaling: three probabilities summing to 1,
  // or all 0 when the motion fits no class or either frame is invalid.
  // Reads the local host's history (one snapshot under its lock); the first
  // result for each since-frame id is cached for this frame's life, so later
  // calls return it even after the history moved on.
  float GetTranslationProbability(const Frame& since) const;
  float GetRotationProbability(const Frame& since) const;
  float GetScaleProbability(const Frame& since) const;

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
