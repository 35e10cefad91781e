/*
 * Reads a pointable record embedded in a frame implementation. A record-based handle takes a share
 * of the owning frame through shared_from_this, so the record stays alive as long as the handle
 * does; the default handle is built from InvalidPointable(). Accessors read record fields
 * directly, and GetHand searches the frame for the record's hand id.
 */
#include "client/Pointable.h"

#include <ostream>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/InvalidObjects.h"

namespace Vorn {

Pointable::Pointable() : Interface(InvalidPointable()) {}

// Records are never changed through a handle; the handle record just stores a
// plain implementation pointer.
Pointable::Pointable(const PointableImplementation* record)
    : Interface(const_cast<PointableImplementation*>(record), record->frame->shared_from_this()) {}

Pointable::~Pointable() = default;

const PointableImplementation* Pointable::Record() const {
  return static_cast<const PointableImplementation*>(GetImplementation());
}

int32_t Pointable::GetId() const { return Record()->id; }

// Built from the record's own frame pointer, not from this handle's owner share.
Frame Pointable::GetFrame() const { return Frame(Record()->frame); }

Hand Pointable::GetHand() const {
  const PointableImplementation* record = Record();
  // A null result means no hand in the frame has this id, and the invalid hand is returned
  // instead.
  if (const HandImplementation* hand = record->frame->FindHand(record->handId)) return Hand(hand);
  return Hand();
}

Vector3 Pointable::GetPosition() const { return Record()->position; }
Vector3 Pointable::GetVelocity() const { return Record()->velocity; }
Vector3 Pointable::GetDirection() const { return Record()->direction; }
float Pointable::GetMeasureA() const { return Record()->measureA; }
float Pointable::GetMeasureB() const { return Record()->measureB; }
int32_t Pointable::GetStateCode() const { return Record()->stateCode; }
float Pointable::GetMeasureC() const { return Record()->measureC; }
Vector3 Pointable::GetSecondPosition() const { return Record()->secondPosition; }
bool Pointable::IsTool() const { return Record()->kind == 1; }
bool Pointable::IsFinger() const { return Record()->kind == 0; }
bool Pointable::IsValid() const { return Record()->id != -1; }
std::string Pointable::ToString() const { return Record()->ToString(); }

bool Pointable::operator==(const Pointable& other) const {
  // Pointer identity plus the id test means two invalid handles never compare equal, even copies
  // of each other.
  return GetImplementation() == other.GetImplementation() && Record()->id != -1;
}

bool Pointable::operator!=(const Pointable& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Pointable& pointable) {
  return out << pointable.ToString();
}

}  // namespace Vorn
