#ifndef CLIENT_INTERNAL_GESTUREIMPLEMENTATION_H
#define CLIENT_INTERNAL_GESTUREIMPLEMENTATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "DataStructures/Vorn.pb.h"
#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class FrameImplementation;

// The record of one gesture inside a frame implementation. Built when the
// frame is populated and never changed afterwards; `frame` points back without
// owning.
//
// Threads: immutable once its frame is published; any thread may read it.
class GestureImplementation : public Interface::Implementation {
 public:
  // Filled from a wire gesture; type and state through the code maps (an
  // absent or unknown one gives -1), absent values read as zeros.
  GestureImplementation(const Message::Gesture& wire, FrameImplementation* owner);
  // The invalid record: type, state and id -1, all else zero.
  explicit GestureImplementation(FrameImplementation* owner);
  ~GestureImplementation() override;

  // "Gesture Id:<id>", or "Invalid Gesture" when the type is -1.
  virtual std::string ToString() const;

  int32_t type = -1;
  int32_t state = -1;
  int32_t id = -1;
  float measureA = 0.0f;
  int64_t duration = 0;
  float measureB = 0.0f;
  Vector3 vectorC;
  Vector3 vectorB;
  Vector3 vectorA;
  std::vector<int32_t> handIds;
  std::vector<int32_t> pointableIds;
  FrameImplementation* frame = nullptr;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_GESTUREIMPLEMENTATION_H
