#ifndef CLIENT_HAND_H
#define CLIENT_HAND_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "client/FingerList.h"
#include "client/Interface.h"
#include "client/Matrix.h"
#include "client/PointableList.h"
#include "client/ToolList.h"
#include "client/Vector3.h"

namespace Vorn {

class Frame;
class HandImplementation;

// One hand seen in one frame. The handle shares ownership of the whole frame:
// a hand keeps its frame readable after every frame handle is gone. The
// record is read-only once its frame is populated.
//
// Never fails: the invalid hand (id -1) answers every accessor with zero
// vectors, 0 and empty lists.
//
// Threads: any thread may read a hand; see Interface for copies.
class Hand : public Interface {
 public:
  // A copy of the invalid hand.
  Hand();
  // A handle on a hand record inside a frame; takes a share of that frame.
  // Throws std::bad_weak_ptr when no shared pointer owns the frame any more.
  explicit Hand(const HandImplementation* record);
  ~Hand() override;

  int32_t GetId() const;
  bool IsValid() const;
  // The frame this hand belongs to (an invalid frame for the invalid hand).
  Frame GetFrame() const;

  // Lookups among this hand's own fingers and tools, by id; the first match
  // wins. GetPointable tries the fingers first, then the tools. The invalid
  // element of the type when nothing matches.
  Pointable GetPointable(int32_t id) const;
  Finger GetFinger(int32_t id) const;
  Tool GetTool(int32_t id) const;
  // New lists of this hand's fingers and tools in frame order (pointables:
  // the fingers, then the tools).
  PointableList GetPointables() const;
  FingerList GetFingers() const;
  ToolList GetTools() const;

  Vector3 GetPosition() const;
  Vector3 GetVelocity() const;
  Vector3 GetDirection() const;
  Vector3 GetVectorA() const;
  Vector3 GetSphereCenter() const;
  float GetSphereRadius() const;

  // Motion of this hand since `since`, measured against the hand with the
  // same id in that frame: the difference of the hand's accumulated
  // translation, rotation and log scale (see Frame). When this hand is
  // invalid, `since` is invalid or has no hand with this id: (0, 0, 0), the
  // identity, angle 0, scale factor 1 and probabilities 0.
  Vector3 GetTranslation(const Frame& since) const;
  Matrix GetRotationMatrix(const Frame& since) const;
  Vector3 GetRotationAxis(const Frame& since) const;
  // Radians; unlike a frame's, a half-turn (and anything that rounds to one)
  // reads as 0.
  float GetRotationAngle(const Frame& since) const;
  float GetRotationAngle(const Frame& since, const Vector3& axis) const;
  float GetScaleFactor(const Frame& since) const;
  // The probabilities of the motion of this hand's whole frame since `since`
  // (see Frame), cached per since-frame id like a frame's.
  float GetTranslationProbability(const Frame& since) const;
  float GetRotationProbability(const Frame& since) const;
  float GetScaleProbability(const Frame& since) const;

  // "Hand Id:3", or "Invalid Hand".
  std::string ToString() const;

  // Equal when both read the same record and its id is not -1; an invalid
  // hand equals nothing, itself included.
  bool operator==(const Hand& other) const;
  bool operator!=(const Hand& other) const;

 private:
  const HandImplementation* Record() const;
  // The hand with this hand's id in `since`; null when this hand or `since`
  // is invalid or `since` has no such hand.
  const HandImplementation* SameHandIn(const Frame& since) const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Hand& hand);

}  // namespace Vorn

#endif  // CLIENT_HAND_H
