/*
 * Builds one hand's record from its wire message and links it to the owning frame's finger and
 * tool records that carry the same hand id. Those pointers aim into the frame's own vectors, so
 * the vectors must be filled first and must not be resized afterwards. Motion queries are answered
 * from the whole frame's motion and memoised per since-frame id under the frame's cache mutex.
 */
#include "client/internal/HandImplementation.h"

#include "DataStructures/MessageConverters.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/MotionModel.h"

namespace Vorn {
namespace {

template <class Record>
std::size_t CountOfHand(const std::vector<Record>& records, int32_t handId) {
  std::size_t count = 0;
  for (const Record& record : records) count += record.handId == handId ? 1 : 0;
  return count;
}

}  // namespace

HandImplementation::HandImplementation(const Message::Hand& wire, FrameImplementation* owner)
    : id(wire.id()), frame(owner) {
  // Absent sub-messages read as their all-zero defaults.
  const Message::Movement& movement = wire.movement();
  Vector3FromMessage(movement.position(), position);
  Vector3FromMessage(movement.velocity(), velocity);
  Vector3FromMessage(wire.vectora(), vectorA);
  Vector3FromMessage(movement.direction(), direction);
  Vector3FromMessage(wire.sphere().centre(), sphereCentre);
  sphereRadius = wire.sphere().radius();
  translation = {wire.translation().x(), wire.translation().y(), wire.translation().z()};
  // Entry (i, k) is component i of the k-th column vector.
  const Message::VectorD* columns[3] = {&wire.rotation().column1(), &wire.rotation().column2(),
                                        &wire.rotation().column3()};
  // As an example, column2 = (a, b, c) lands in rotation[1], rotation[4] and rotation[7].
  for (int k = 0; k < 3; ++k) {
    rotation[0 * 3 + k] = columns[k]->x();
    rotation[1 * 3 + k] = columns[k]->y();
    rotation[2 * 3 + k] = columns[k]->z();
  }
  scale = wire.scale();

  const std::vector<FingerImplementation>& frameFingers = owner->GetFingers();
  const std::vector<ToolImplementation>& frameTools = owner->GetTools();
  // Sized to the exact count first: a hand without tools allocates none.
  fingers.reserve(CountOfHand(frameFingers, id));
  tools.reserve(CountOfHand(frameTools, id));
  // These pointers stay valid only while the frame's finger vector is not reallocated.
  for (const FingerImplementation& finger : frameFingers) {
    if (finger.handId == id) fingers.push_back(&finger);
  }
  for (const ToolImplementation& tool : frameTools) {
    if (tool.handId == id) tools.push_back(&tool);
  }
}

HandImplementation::~HandImplementation() = default;

std::array<float, 3> HandImplementation::ComputeMotionProbabilities(const Frame& since) const {
  // These early returns happen before any lock, so invalid queries never read or fill the cache.
  if (id == -1 || since.GetId() == -1) return {};
  const auto* sinceFrame = static_cast<const FrameImplementation*>(since.GetImplementation());
  if (sinceFrame->FindHand(id) == nullptr) return {};
  const int64_t key = since.GetId();
  {
    std::lock_guard<std::mutex> lock(frame->CacheMutex());
    const auto found = motionCache.find(key);
    if (found != motionCache.end()) return found->second;
  }
  // The hand's probabilities are those of its whole frame's motion.
  const std::array<float, 3> computed = ComputeFrameMotionProbabilities(Frame(frame), since);
  std::lock_guard<std::mutex> lock(frame->CacheMutex());
  return motionCache.emplace(key, computed).first->second;
}

}  // namespace Vorn
