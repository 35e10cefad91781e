/*
 * Builds the per-pointable records of a frame from wire messages and gives their text forms. The
 * finger and tool kinds share one constructor and one text helper, and differ only in the kind
 * name they pass to it.
 */
#include "client/internal/PointableImplementation.h"

#include "DataStructures/MessageConverters.h"
#include "client/internal/TextForm.h"

namespace Vorn {

PointableImplementation::PointableImplementation(const Message::Pointable& wire,
                                                 FrameImplementation* owner)
    : id(wire.id()),
      handId(wire.has_handid() ? wire.handid() : -1),
      measureA(wire.measurea()),
      measureB(wire.measureb()),
      stateCode(wire.has_statecode() ? wire.statecode() : 0),
      measureC(wire.has_measurec() ? wire.measurec() : 0.0f),
      kind(wire.kind()),
      frame(owner) {
  // Without a movement block, position, velocity and direction keep their member defaults.
  if (wire.has_movement()) {
    const Message::Movement& movement = wire.movement();
    Vector3FromMessage(movement.position(), position);
    Vector3FromMessage(movement.velocity(), velocity);
    Vector3FromMessage(movement.direction(), direction);
  }
  // This runs after the movement block because the fallback copies `position`, which must already
  // be filled.
  if (wire.has_secondposition()) {
    Vector3FromMessage(wire.secondposition(), secondPosition);
  } else {
    secondPosition = position;
  }
}

// Every field except `kind` and `frame` keeps its default member value, so `id` stays -1 and the
// record reads as invalid.
PointableImplementation::PointableImplementation(int32_t kindCode, FrameImplementation* owner)
    : kind(kindCode), frame(owner) {}

PointableImplementation::~PointableImplementation() = default;

std::string PointableImplementation::TextForm(const char* kindName) const {
  // An id of -1 marks an invalid record, so it gets no id text.
  if (id == -1) return std::string("Invalid ") + kindName;
  return IdText(kindName, id);
}

std::string PointableImplementation::ToString() const { return TextForm("Pointable"); }

FingerImplementation::~FingerImplementation() = default;

std::string FingerImplementation::ToString() const { return TextForm("Finger"); }

ToolImplementation::~ToolImplementation() = default;

std::string ToolImplementation::ToString() const { return TextForm("Tool"); }

}  // namespace Vorn
