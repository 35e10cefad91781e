#ifndef CLIENT_INTERNAL_POINTABLEIMPLEMENTATION_H
#define CLIENT_INTERNAL_POINTABLEIMPLEMENTATION_H

#include <cstdint>
#include <string>

#include "DataStructures/Vorn.pb.h"
#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class FrameImplementation;

// The record of one finger or tool inside a frame implementation. Built when
// the frame is populated and never changed afterwards; the frame owns it, and
// `frame` points back without owning. The two kinds below differ only in
// their text form; which one a wire pointable becomes is the frame's choice
// (kind 1 a tool, anything else a finger), and `kind` keeps what the wire
// said (-1 when it said nothing).
//
// Threads: immutable once its frame is published; any thread may read it.
class PointableImplementation : public Interface::Implementation {
 public:
  // Filled from a wire pointable. Absent values read as the wire defaults,
  // except the hand id (-1 when absent) and the second position (the position
  // when absent).
  PointableImplementation(const Message::Pointable& wire, FrameImplementation* owner);
  // An invalid record (id -1, all else zero) of the given kind.
  PointableImplementation(int32_t kindCode, FrameImplementation* owner);
  ~PointableImplementation() override;

  // "Pointable Id:<id>", or "Invalid Pointable" for id -1.
  virtual std::string ToString() const;

  int32_t id = -1;
  int32_t handId = -1;
  float measureA = 0.0f;
  float measureB = 0.0f;
  Vector3 position;
  Vector3 velocity;
  Vector3 direction;
  int32_t stateCode = 0;
  float measureC = 0.0f;
  Vector3 secondPosition;
  int32_t kind = -1;
  FrameImplementation* frame = nullptr;

 protected:
  std::string TextForm(const char* kindName) const;
};

class FingerImplementation : public PointableImplementation {
 public:
  using PointableImplementation::PointableImplementation;
  ~FingerImplementation() override;
  // "Finger Id:<id>", or "Invalid Finger".
  std::string ToString() const override;
};

class ToolImplementation : public PointableImplementation {
 public:
  using PointableImplementation::PointableImplementation;
  ~ToolImplementation() override;
  // "Tool Id:<id>", or "Invalid Tool".
  std::string ToString() const override;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_POINTABLEIMPLEMENTATION_H
