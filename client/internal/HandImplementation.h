#ifndef CLIENT_INTERNAL_HANDIMPLEMENTATION_H
#define CLIENT_INTERNAL_HANDIMPLEMENTATION_H

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "DataStructures/Vorn.pb.h"
#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class FingerImplementation;
class Frame;
class FrameImplementation;
class ToolImplementation;

// The record of one hand inside a frame implementation, with pointers to the
// frame's finger and tool records that belong to it (same hand id, frame
// order). Built when the frame is populated, after the frame's pointables;
// never changed afterwards except the motion cache.
//
// Threads: immutable once its frame is published, except `motionCache`, which
// is guarded by the owning frame's cache mutex.
class HandImplementation : public Interface::Implementation {
 public:
  // Filled from a wire hand; absent parts read as zeros (a hand without a
  // rotation has nine zeros, not the identity). `owner`'s fingers and tools
  // must be built already.
  HandImplementation(const Message::Hand& wire, FrameImplementation* owner);
  ~HandImplementation() override;

  // Translation, rotation and scale probability since `since`, from the
  // motion of this hand's whole frame (see MotionModel), cached by since's id
  // under the frame's cache mutex. (0, 0, 0), not cached, when this hand is
  // invalid, `since` is invalid or has no hand with this id.
  std::array<float, 3> ComputeMotionProbabilities(const Frame& since) const;

  int32_t id = -1;
  Vector3 position;
  Vector3 velocity;
  Vector3 vectorA;
  Vector3 direction;
  Vector3 sphereCentre;
  float sphereRadius = 0.0f;
  std::array<double, 3> translation{};
  // Row-major; column k is the k-th vector of the wire matrix.
  std::array<double, 9> rotation{};
  double scale = 0.0;
  // Motion results by since-frame id (translation, rotation and scale
  // probability). Guarded by the owning frame's cache mutex.
  mutable std::map<int64_t, std::array<float, 3>> motionCache;
  std::vector<const FingerImplementation*> fingers;
  std::vector<const ToolImplementation*> tools;
  FrameImplementation* frame = nullptr;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_HANDIMPLEMENTATION_H
