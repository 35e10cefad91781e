// Frames from arbitrary envelope bytes: whatever parses as a frame event is
// moved into a frame, populated with every gesture kind enabled, and read
// through every accessor the client offers, image buffers and internal
// records included. Any read outside the message's own data fails under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <utility>

#include <google/protobuf/stubs/logging.h>

#include "DataStructures/EnvelopeParse.h"
#include "client/FrameInternal.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/internal/testing/MakeFrame.h"

namespace {

float Touch(const Vorn::Pointable& p) {
  return p.GetPosition().x + p.GetDirection().y + p.GetVelocity().z + p.GetSecondPosition().x + p.GetMeasureA() +
         p.GetMeasureB() + p.GetMeasureC() + static_cast<float>(p.GetStateCode() + p.GetHand().GetId());
}

void ReadEverything(const Vorn::FrameInternal& frame) {
  volatile float sink = 0.0f;
  for (const Vorn::Pointable& p : frame.GetPointables()) sink = sink + Touch(p);
  for (const Vorn::Hand& h : frame.GetHands()) {
    sink = sink + h.GetSphereRadius() + h.GetSphereCenter().x + static_cast<float>(h.GetPointables().GetCount());
  }
  for (const Vorn::Gesture& g : frame.GetGestures()) {
    sink = sink + g.GetDurationSeconds() + static_cast<float>(g.GetHands().GetCount() + g.GetPointables().GetCount());
    sink = sink + Touch(Vorn::CircleGesture(g).GetPointable()) + Vorn::SwipeGesture(g).GetVectorC().x;
  }
  sink = sink + frame.GetPointables().GetLeftmost().GetPosition().x;
  sink = sink + frame.GetInteractionBox().Normalize(Vorn::Vector3(1, 2, 3)).x;
  sink = sink + static_cast<float>(frame.GetGestures(Vorn::Frame()).GetCount());
  sink = sink + static_cast<float>(frame.GetBenchmarks().size() + frame.GetPointInfos().size() +
                                   frame.GetDetectedBones().size() + frame.GetSpheres().size() +
                                   frame.GetBlobPoints().size() + frame.GetBlobInfos().size() +
                                   frame.GetIntValues().size());
  sink = sink + static_cast<float>(frame.GetProfilingStatistics().x);
  for (int32_t index : {0, 1}) {
    for (const Vorn::ImageBuffer* buffer : {&frame.GetImageBuffer(index), &frame.GetSecondImageBuffer(index)}) {
      if (buffer->IsEmpty()) continue;
      const std::size_t size =
          static_cast<std::size_t>(buffer->GetWidth()) * static_cast<std::size_t>(buffer->GetHeight());
      sink = sink + buffer->GetPixels()[0] + buffer->GetPixels()[size - 1];
    }
  }
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // Most inputs do not parse; keep the protobuf runtime's line for each out
    // of the output.
    google::protobuf::SetLogHandler(nullptr);
    Vorn::LinkControllerTestPeer(Vorn::LinkController::Local()).SetGestureMask(0xFFFFFFFFu);
    return true;
  }();
  (void)ready;
  Vorn::Message::Message envelope;
  if (!Vorn::Message::ParseEnvelope(data, size, envelope) || !envelope.has_event() ||
      !envelope.event().has_frame()) {
    return 0;
  }
  const Vorn::FrameInternal frame(Vorn::MakeFrame(std::move(*envelope.mutable_event()->mutable_frame())));
  ReadEverything(frame);
  return 0;
}
