/*
 * Implements the gesture handle over a record held inside a frame implementation: each handle
 * keeps the record pointer plus a share of the owning frame, so accessors read the record directly
 * and hand and pointable lookups go back through record->frame. The invalid gesture comes from
 * InvalidGesture(), and its type -1 drives IsValid and equality. The kind-specific gesture classes
 * narrow a generic handle through the protected (gesture, type) constructor.
 */
#include "client/Gesture.h"

#include <ostream>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

Gesture::Gesture() : Interface(InvalidGesture()) {}

// Records are never changed through a handle; see Pointable.
Gesture::Gesture(const GestureImplementation* record)
    : Interface(const_cast<GestureImplementation*>(record), record->frame->shared_from_this()) {}

// Only the stored type is checked: wrapping a swipe (type 1) as a circle (type 4) yields the
// invalid gesture, not a handle that reads swipe fields as circle fields.
Gesture::Gesture(const Gesture& gesture, int32_t type)
    : Interface(gesture.Record()->type == type ? gesture : InvalidGesture()) {}

Gesture::~Gesture() = default;

const GestureImplementation* Gesture::Record() const {
  return static_cast<const GestureImplementation*>(GetImplementation());
}

int32_t Gesture::GetType() const { return Record()->type; }
int32_t Gesture::GetState() const { return Record()->state; }
int32_t Gesture::GetId() const { return Record()->id; }
int64_t Gesture::GetDuration() const { return Record()->duration; }

float Gesture::GetDurationSeconds() const {
  // The duration is in microseconds and is scaled after the cast to float; for example, 250000
  // becomes 0.25 seconds.
  return static_cast<float>(Record()->duration) * 1e-6f;
}

Frame Gesture::GetFrame() const { return Frame(Record()->frame); }

HandList Gesture::GetHands() const {
  const GestureImplementation* record = Record();
  ListBaseImplementation<Hand> list;
  list.elements.reserve(record->handIds.size());
  for (int32_t id : record->handIds) {
    // An id is kept only when the frame finds a record and that record is not an invalid one (id
    // -1), so unknown names drop out while the named order is kept.
    if (const HandImplementation* hand = record->frame->FindHand(id)) {
      if (hand->id != -1) list.elements.emplace_back(hand);
    }
  }
  return HandList(std::move(list));
}

PointableList Gesture::GetPointables() const {
  const GestureImplementation* record = Record();
  ListBaseImplementation<Pointable> list;
  list.elements.reserve(record->pointableIds.size());
  for (int32_t id : record->pointableIds) {
    if (const PointableImplementation* pointable = record->frame->FindPointable(id)) {
      if (pointable->id != -1) list.elements.emplace_back(pointable);
    }
  }
  return PointableList(std::move(list));
}

Pointable Gesture::FirstPointable() const {
  const GestureImplementation* record = Record();
  if (record->pointableIds.empty() || record->pointableIds.front() == -1) return Pointable();
  if (const PointableImplementation* pointable = record->frame->FindPointable(record->pointableIds.front())) {
    return Pointable(pointable);
  }
  return Pointable();
}

bool Gesture::IsValid() const { return Record()->type != -1; }

std::string Gesture::ToString() const { return Record()->ToString(); }

bool Gesture::operator==(const Gesture& other) const {
  const GestureImplementation* a = Record();
  const GestureImplementation* b = other.Record();
  return a->type != -1 && b->type != -1 && a->id == b->id && a->state == b->state &&
         a->frame->GetId() == b->frame->GetId();
}

bool Gesture::operator!=(const Gesture& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Gesture& gesture) {
  return out << gesture.ToString();
}

}  // namespace Vorn
