/*
 * Frame handles read a FrameImplementation owned through shared pointers and hand out handles on
 * the records it holds. Lookups by id return a handle on the found record or the invalid one. Each
 * list getter fills a fresh vector of element handles pointing into the frame and moves it into
 * the list type. Gestures since another frame come from a snapshot of the local link's frame
 * history. Motion queries go to the motion model or to the frame's own probability computation.
 */
#include "client/Frame.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <utility>

#include "client/internal/FrameImplementation.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/LinkController.h"
#include "client/internal/ListBaseImplementation.h"
#include "client/internal/MotionModel.h"
#include "client/internal/TextForm.h"

namespace Vorn {

// A handle's only data is its record pointer, whatever it reads.
static_assert(sizeof(Frame) == sizeof(Interface) && sizeof(Hand) == sizeof(Interface) &&
                  sizeof(Finger) == sizeof(Interface) && sizeof(Tool) == sizeof(Interface) &&
                  sizeof(KeyTapGesture) == sizeof(Interface) && sizeof(InteractionBox) == sizeof(Interface) &&
                  sizeof(PointableList) == sizeof(Interface) && sizeof(GestureList) == sizeof(Interface),
              "handle classes add no data");

namespace {

// The frame handle builds its record itself: the share comes from the
// implementation's self-reference, taken before anything is allocated so that
// an unowned implementation throws std::bad_weak_ptr and leaks nothing.
Interface::HandleRecord* RecordFor(FrameImplementation* implementation) {
  std::shared_ptr<FrameImplementation> owner = implementation->shared_from_this();
  auto* record = new Interface::HandleRecord;
  record->owner = std::move(owner);
  record->implementation = implementation;
  return record;
}

void AppendGestures(ListBaseImplementation<Gesture>& list, const FrameImplementation& frame) {
  // Each element is a handle on a gesture record inside the frame, appended in the frame's order.
  for (const GestureImplementation& gesture : frame.GetGestures()) list.elements.emplace_back(&gesture);
}

}  // namespace

Frame::Frame() : Interface(InvalidFrame()) {}

Frame::Frame(FrameImplementation* implementation) : Interface(RecordFor(implementation)) {
  // Populate runs only once RecordFor has succeeded, so an implementation with no owner throws
  // before it is touched.
  implementation->Populate();
}

Frame::~Frame() = default;

FrameImplementation* Frame::Impl() const { return static_cast<FrameImplementation*>(GetImplementation()); }

int64_t Frame::GetId() const { return Impl()->GetId(); }
int64_t Frame::GetTimestamp() const { return Impl()->GetMessage().timestamp(); }
// Id -1 marks the invalid frame; every other id, negative ones included, counts as valid.
bool Frame::IsValid() const { return Impl()->GetId() != -1; }

Hand Frame::GetHand(int32_t id) const {
  if (const HandImplementation* hand = Impl()->FindHand(id)) return Hand(hand);
  return Hand();
}

Pointable Frame::GetPointable(int32_t id) const {
  if (const PointableImplementation* pointable = Impl()->FindPointable(id)) return Pointable(pointable);
  return Pointable();
}

Finger Frame::GetFinger(int32_t id) const {
  if (const FingerImplementation* finger = Impl()->FindFinger(id)) return Finger(finger);
  return Finger();
}

Tool Frame::GetTool(int32_t id) const {
  if (const ToolImplementation* tool = Impl()->FindTool(id)) return Tool(tool);
  return Tool();
}

Gesture Frame::GetGesture(int32_t id) const {
  // Negative ids give the invalid gesture without a search.
  if (id < 0) return Gesture();
  if (const GestureImplementation* gesture = Impl()->FindGesture(id)) return Gesture(gesture);
  return Gesture();
}

HandList Frame::GetHands() const {
  const FrameImplementation* frame = Impl();
  ListBaseImplementation<Hand> list;
  list.elements.reserve(frame->GetHands().size());
  for (const HandImplementation& hand : frame->GetHands()) list.elements.emplace_back(&hand);
  return HandList(std::move(list));
}

PointableList Frame::GetPointables() const {
  const FrameImplementation* frame = Impl();
  ListBaseImplementation<Pointable> list;
  // The pointable list holds every finger first, then every tool, each group in the frame's order.
  list.elements.reserve(frame->GetFingers().size() + frame->GetTools().size());
  for (const FingerImplementation& finger : frame->GetFingers()) list.elements.emplace_back(&finger);
  for (const ToolImplementation& tool : frame->GetTools()) list.elements.emplace_back(&tool);
  return PointableList(std::move(list));
}

FingerList Frame::GetFingers() const {
  const FrameImplementation* frame = Impl();
  ListBaseImplementation<Finger> list;
  list.elements.reserve(frame->GetFingers().size());
  for (const FingerImplementation& finger : frame->GetFingers()) list.elements.emplace_back(&finger);
  return FingerList(std::move(list));
}

ToolList Frame::GetTools() const {
  const FrameImplementation* frame = Impl();
  ListBaseImplementation<Tool> list;
  list.elements.reserve(frame->GetTools().size());
  for (const ToolImplementation& tool : frame->GetTools()) list.elements.emplace_back(&tool);
  return ToolList(std::move(list));
}

GestureList Frame::GetGestures() const {
  ListBaseImplementation<Gesture> list;
  list.elements.reserve(Impl()->GetGestures().size());
  AppendGestures(list, *Impl());
  return GestureList(std::move(list));
}

GestureList Frame::GetGestures(const Frame& since) const {
  // Either frame invalid, or both handles on one frame, gives an empty list.
  if (!IsValid() || !since.IsValid()) return GestureList();
  if (Impl() == since.Impl()) return GestureList();
  const int64_t id = GetId();
  const int64_t sinceId = since.GetId();
  // Swapping the arguments makes the answer the same whichever frame is passed as since.
  if (id < sinceId) return since.GetGestures(*this);
  // Checking for the largest id keeps sinceId + 1 from overflowing. For adjacent frames, such as
  // id 10 since 9, the answer is this frame's own gestures.
  if (sinceId != std::numeric_limits<int64_t>::max() && id == sinceId + 1) return GetGestures();

  // One copy of the history, taken under one hold of its lock: frames that
  // arrive meanwhile cannot shift the walk and repeat or skip a frame.
  const std::vector<Frame> history = LinkController::Local().GetHistorySnapshot();
  std::size_t first = 0;
  while (first < history.size() && history[first].IsValid() && history[first].GetId() != id) ++first;
  // When this frame is not in the history, or an invalid entry comes before it, only its own
  // gestures are returned.
  if (first == history.size() || !history[first].IsValid()) return GetGestures();
  // The range runs from this frame to the first frame no newer than since. With history ids 12,
  // 11, 10, 9, 8, this frame 11 and since 8, first is 1 and end is 4, so frames 11, 10 and 9
  // contribute.
  std::size_t end = first;
  while (end < history.size() && history[end].IsValid() && history[end].GetId() > sinceId) ++end;

  // The history runs newest first; the result lists the oldest frame first.
  std::size_t count = 0;
  // Counts the gestures first so the list reserves once.
  for (std::size_t k = first; k < end; ++k) count += history[k].Impl()->GetGestures().size();
  ListBaseImplementation<Gesture> list;
  list.elements.reserve(count);
  // Walking k down from end keeps the unsigned index from wrapping below first; the example above
  // appends the gestures of 9, then 10, then 11.
  for (std::size_t k = end; k-- > first;) AppendGestures(list, *history[k].Impl());
  return GestureList(std::move(list));
}

InteractionBox Frame::GetInteractionBox() const {
  // A frame without an interaction box gives the invalid box.
  if (const InteractionBoxImplementation* box = Impl()->GetInteractionBox()) return InteractionBox(*box);
  return InteractionBox();
}

Vector3 Frame::GetTranslation(const Frame& since) const { return FrameTranslation(*this, since); }

Matrix Frame::GetRotationMatrix(const Frame& since) const { return FrameRotationMatrix(*this, since); }

Vector3 Frame::GetRotationAxis(const Frame& since) const {
  // An invalid frame on either side gives the default Vector3 without computing a rotation.
  if (!IsValid() || !since.IsValid()) return Vector3();
  return FrameRotationAxis(FrameRotationMatrix(*this, since));
}

float Frame::GetRotationAngle(const Frame& since) const {
  if (!IsValid() || !since.IsValid()) return 0.0f;
  return FrameRotationAngle(FrameRotationMatrix(*this, since));
}

float Frame::GetRotationAngle(const Frame& since, const Vector3& axis) const {
  if (!IsValid() || !since.IsValid()) return 0.0f;
  const Matrix relative = FrameRotationMatrix(*this, since);
  // The relative rotation is computed once and feeds both the angle and the axis that
  // ProjectionOnto pairs with the given axis.
  return FrameRotationAngle(relative) * ProjectionOnto(axis, FrameRotationAxis(relative));
}

float Frame::GetScaleFactor(const Frame& since) const { return FrameScaleFactor(*this, since); }

float Frame::GetTranslationProbability(const Frame& since) const {
  // Each probability call computes the whole set of probabilities afresh and keeps one entry, so
  // asking for all three computes the set three times.
  return Impl()->ComputeMotionProbabilities(since)[kTranslationClass];
}

float Frame::GetRotationProbability(const Frame& since) const {
  return Impl()->ComputeMotionProbabilities(since)[kRotationClass];
}

float Frame::GetScaleProbability(const Frame& since) const {
  return Impl()->ComputeMotionProbabilities(since)[kScaleClass];
}

std::string Frame::ToString() const {
  const int64_t id = GetId();
  // Only id -1 gives the invalid text; other frames name their id through IdText.
  return id == -1 ? std::string("Invalid Frame") : IdText("Frame", id);
}

bool Frame::operator==(const Frame& other) const {
  // Requiring IsValid makes an invalid frame unequal to every frame, itself included.
  return GetImplementation() == other.GetImplementation() && IsValid();
}

bool Frame::operator!=(const Frame& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Frame& frame) { return out << frame.ToString(); }

}  // namespace Vorn
