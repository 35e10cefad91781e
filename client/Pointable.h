#ifndef CLIENT_POINTABLE_H
#define CLIENT_POINTABLE_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class Frame;
class Hand;
class PointableImplementation;

// One finger or tool seen in one frame. The handle shares ownership of the
// whole frame, so the frame and all its records outlive every handle on any of
// them. The record is read-only once its frame is populated.
//
// Never fails: an invalid pointable (id -1) answers every accessor with zero
// vectors and zero values.
//
// Threads: any thread may read a pointable; see Interface for copies.
class Pointable : public Interface {
 public:
  // A copy of the invalid pointable.
  Pointable();
  // A handle on a record inside a frame; takes a share of that frame.
  // Throws std::bad_weak_ptr when no shared pointer owns the frame any more.
  explicit Pointable(const PointableImplementation* record);
  ~Pointable() override;

  int32_t GetId() const;
  // The frame this pointable belongs to (an invalid frame for an invalid
  // pointable).
  Frame GetFrame() const;
  // The frame's hand whose id equals this pointable's hand id; the invalid
  // hand when there is none.
  Hand GetHand() const;
  Vector3 GetPosition() const;
  Vector3 GetVelocity() const;
  Vector3 GetDirection() const;
  float GetMeasureA() const;
  float GetMeasureB() const;
  int32_t GetStateCode() const;
  float GetMeasureC() const;
  Vector3 GetSecondPosition() const;
  // The record's kind: 1 tool, 0 finger. A pointable reported without a kind
  // is neither (kind -1), though it is kept with the frame's fingers.
  bool IsTool() const;
  bool IsFinger() const;
  bool IsValid() const;
  // "Pointable Id:7", "Finger Id:7" or "Tool Id:7" by the record's class, or
  // "Invalid Pointable" / "Invalid Finger" / "Invalid Tool".
  std::string ToString() const;

  // Equal when both read the same record and its id is not -1; an invalid
  // pointable equals nothing, itself included.
  bool operator==(const Pointable& other) const;
  bool operator!=(const Pointable& other) const;

 protected:
  const PointableImplementation* Record() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Pointable& pointable);

}  // namespace Vorn

#endif  // CLIENT_POINTABLE_H
