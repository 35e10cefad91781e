/*
 * Builds one gesture's record inside a frame, either from its wire message or as the invalid
 * record, and gives its display text.
 */
#include "client/internal/GestureImplementation.h"

#include "DataStructures/MessageConverters.h"
#include "client/internal/GestureCodes.h"
#include "client/internal/TextForm.h"

namespace Vorn {

GestureImplementation::GestureImplementation(const Message::Gesture& wire, FrameImplementation* owner)
    : type(GestureTypeFromWire(wire.type())),
      state(GestureStateFromWire(wire.state())),
      id(wire.id()),
      measureA(wire.measurea()),
      duration(wire.duration()),
      measureB(wire.measureb()),
      frame(owner) {
  Vector3FromMessage(wire.vectorc(), vectorC);
  Vector3FromMessage(wire.vectorb(), vectorB);
  Vector3FromMessage(wire.vectora(), vectorA);
  // Hand and pointable ids are copied in wire order with duplicates kept, so the record does not
  // depend on the message after construction.
  handIds.assign(wire.handids().begin(), wire.handids().end());
  pointableIds.assign(wire.pointableids().begin(), wire.pointableids().end());
}

GestureImplementation::GestureImplementation(FrameImplementation* owner) : frame(owner) {}

GestureImplementation::~GestureImplementation() = default;

std::string GestureImplementation::ToString() const {
  // Only the type decides validity here: a record with a known type but state -1 still prints its
  // id.
  if (type == -1) return "Invalid Gesture";
  return IdText("Gesture", id);
}

}  // namespace Vorn
