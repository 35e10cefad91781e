/*
 * Implements the hand handle: each handle points at a read-only hand record inside a frame
 * implementation and shares that frame, so lookups and list builders walk the record's finger and
 * tool pointers directly. Motion queries first find the hand with the same id in the earlier frame
 * through SameHandIn, then pass both records to the motion-model helpers. Probabilities come
 * instead from the record's own ComputeMotionProbabilities. The invalid hand is the object from
 * InvalidHand().
 */
#include "client/Hand.h"

#include <ostream>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/ListBaseImplementation.h"
#include "client/internal/MotionModel.h"
#include "client/internal/TextForm.h"

namespace Vorn {

Hand::Hand() : Interface(InvalidHand()) {}

// Records are never changed through a handle; see Pointable.
Hand::Hand(const HandImplementation* record)
    : Interface(const_cast<HandImplementation*>(record), record->frame->shared_from_this()) {}

Hand::~Hand() = default;

const HandImplementation* Hand::Record() const {
  return static_cast<const HandImplementation*>(GetImplementation());
}

int32_t Hand::GetId() const { return Record()->id; }
bool Hand::IsValid() const { return Record()->id != -1; }
Frame Hand::GetFrame() const { return Frame(Record()->frame); }

// Fingers are searched before tools, so when a finger and a tool share an id, the finger is
// returned.
Pointable Hand::GetPointable(int32_t id) const {
  const HandImplementation* record = Record();
  for (const FingerImplementation* finger : record->fingers) {
    if (finger->id == id) return Pointable(finger);
  }
  for (const ToolImplementation* tool : record->tools) {
    if (tool->id == id) return Pointable(tool);
  }
  return Pointable();
}

Finger Hand::GetFinger(int32_t id) const {
  for (const FingerImplementation* finger : Record()->fingers) {
    if (finger->id == id) return Finger(finger);
  }
  return Finger();
}

Tool Hand::GetTool(int32_t id) const {
  for (const ToolImplementation* tool : Record()->tools) {
    if (tool->id == id) return Tool(tool);
  }
  return Tool();
}

PointableList Hand::GetPointables() const {
  const HandImplementation* record = Record();
  ListBaseImplementation<Pointable> list;
  // Reserves the combined size once, then appends the fingers before the tools, each element built
  // from its record pointer.
  list.elements.reserve(record->fingers.size() + record->tools.size());
  for (const FingerImplementation* finger : record->fingers) list.elements.emplace_back(finger);
  for (const ToolImplementation* tool : record->tools) list.elements.emplace_back(tool);
  return PointableList(std::move(list));
}

FingerList Hand::GetFingers() const {
  const HandImplementation* record = Record();
  ListBaseImplementation<Finger> list;
  list.elements.reserve(record->fingers.size());
  for (const FingerImplementation* finger : record->fingers) list.elements.emplace_back(finger);
  return FingerList(std::move(list));
}

ToolList Hand::GetTools() const {
  const HandImplementation* record = Record();
  ListBaseImplementation<Tool> list;
  list.elements.reserve(record->tools.size());
  for (const ToolImplementation* tool : record->tools) list.elements.emplace_back(tool);
  return ToolList(std::move(list));
}

Vector3 Hand::GetPosition() const { return Record()->position; }
Vector3 Hand::GetVelocity() const { return Record()->velocity; }
Vector3 Hand::GetDirection() const { return Record()->direction; }
Vector3 Hand::GetVectorA() const { return Record()->vectorA; }
Vector3 Hand::GetSphereCenter() const { return Record()->sphereCentre; }
float Hand::GetSphereRadius() const { return Record()->sphereRadius; }

const HandImplementation* Hand::SameHandIn(const Frame& since) const {
  const HandImplementation* record = Record();
  // A null result here makes every motion accessor fall back to its neutral value. The match is by
  // id only, so a hand whose id changed between the two frames has no counterpart.
  if (record->id == -1 || !since.IsValid()) return nullptr;
  return static_cast<const FrameImplementation*>(since.GetImplementation())->FindHand(record->id);
}

Vector3 Hand::GetTranslation(const Frame& since) const {
  const HandImplementation* before = SameHandIn(since);
  return before != nullptr ? HandTranslation(*Record(), *before) : Vector3();
}

Matrix Hand::GetRotationMatrix(const Frame& since) const {
  const HandImplementation* before = SameHandIn(since);
  return before != nullptr ? HandRotationMatrix(*Record(), *before) : Matrix::Identity();
}

Vector3 Hand::GetRotationAxis(const Frame& since) const {
  const HandImplementation* before = SameHandIn(since);
  // Each call recomputes the relative matrix and derives the axis from it, so the axis and the
  // angle are taken from the same rotation.
  return before != nullptr ? HandRotationAxis(HandRotationMatrix(*Record(), *before)) : Vector3();
}

float Hand::GetRotationAngle(const Frame& since) const {
  const HandImplementation* before = SameHandIn(since);
  return before != nullptr ? HandRotationAngle(HandRotationMatrix(*Record(), *before)) : 0.0f;
}

float Hand::GetRotationAngle(const Frame& since, const Vector3& axis) const {
  const HandImplementation* before = SameHandIn(since);
  if (before == nullptr) return 0.0f;
  const Matrix relative = HandRotationMatrix(*Record(), *before);
  // Scales the angle by the projection of the given axis onto the rotation axis. For example, 0.5
  // rad about (0, 0, 1) gives 0.5 when measured along (0, 0, 1) and 0 when measured along (1, 0,
  // 0).
  return HandRotationAngle(relative) * ProjectionOnto(axis, HandRotationAxis(relative));
}

float Hand::GetScaleFactor(const Frame& since) const {
  const HandImplementation* before = SameHandIn(since);
  // Because scale is multiplicative, 1 is its neutral factor, just as translation falls back to
  // zero and rotation to the identity.
  return before != nullptr ? HandScaleFactor(*Record(), *before) : 1.0f;
}

float Hand::GetTranslationProbability(const Frame& since) const {
  // Skips SameHandIn, unlike the other motion accessors: the record computes the probabilities
  // against `since`, and the class constant picks one of the three entries.
  return Record()->ComputeMotionProbabilities(since)[kTranslationClass];
}

float Hand::GetRotationProbability(const Frame& since) const {
  return Record()->ComputeMotionProbabilities(since)[kRotationClass];
}

float Hand::GetScaleProbability(const Frame& since) const {
  return Record()->ComputeMotionProbabilities(since)[kScaleClass];
}

std::string Hand::ToString() const {
  const int32_t id = Record()->id;
  return id == -1 ? std::string("Invalid Hand") : IdText("Hand", id);
}

bool Hand::operator==(const Hand& other) const {
  // Comparing implementation pointers makes hands with the same id from different frames unequal;
  // the id check makes the invalid hand unequal to itself.
  return GetImplementation() == other.GetImplementation() && Record()->id != -1;
}

bool Hand::operator!=(const Hand& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Hand& hand) { return out << hand.ToString(); }

}  // namespace Vorn
