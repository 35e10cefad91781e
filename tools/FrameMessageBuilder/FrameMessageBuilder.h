#ifndef TOOLS_FRAMEMESSAGEBUILDER_FRAMEMESSAGEBUILDER_H
#define TOOLS_FRAMEMESSAGEBUILDER_FRAMEMESSAGEBUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "DataStructures/Vorn.pb.h"

namespace Vorn {
namespace Tools {

// A point or direction in device millimetres (single precision, as on the
// wire).
struct Xyz {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Builds frame messages as the tracking service sends them: hands with their
// fingers, tools, gestures, an interaction box, camera images and the frame's
// internal data. Every element it adds is complete (all required fields set),
// so a frame built only through this API always serialises and parses.
// Elements appear in the message in the order they were added.
//
// Fluent: each adder returns the builder. Not synchronised; one thread per
// builder.
class FrameMessageBuilder {
 public:
  explicit FrameMessageBuilder(int64_t id = 1, int64_t timestampMicroseconds = 0);

  FrameMessageBuilder& Id(int64_t id);
  FrameMessageBuilder& Timestamp(int64_t microseconds);

  // The frame's motion state: translation, rotation (identity) and log scale.
  FrameMessageBuilder& Motion(double tx, double ty, double tz, double logScale);

  // A hand with its palm at `palm`, pointing along `direction`: movement,
  // palm normal, a 80 mm grab sphere above the palm, and the hand's own
  // motion state (translation at the palm, identity rotation, scale 0).
  FrameMessageBuilder& Hand(int32_t id, Xyz palm, Xyz direction = {0.0f, 0.0f, -1.0f},
                            Xyz velocity = {});

  // A finger of hand `handId` (kind 0) with its tip at `tip`.
  FrameMessageBuilder& Finger(int32_t id, int32_t handId, Xyz tip, Xyz direction,
                              Xyz velocity = {});

  // A tool (kind 1), held by no hand unless `handId` names one.
  FrameMessageBuilder& Tool(int32_t id, Xyz tip, Xyz direction, Xyz velocity = {},
                            int32_t handId = -1);

  // A gesture of wire type `type` (1 swipe, 4 circle, 5 screen tap, 6 key
  // tap, or any other value of 0 to 8) in wire state `state` (0 to 3), with
  // measures and vectors typical of its type.
  FrameMessageBuilder& Gesture(int32_t id, int32_t type, int32_t state, int64_t durationMicroseconds,
                               const std::vector<int32_t>& handIds,
                               const std::vector<int32_t>& pointableIds);

  FrameMessageBuilder& InteractionBox(Xyz centre, Xyz size);

  // Appends two width x height images (one byte per pixel, a deterministic
  // gradient) to the first image list, or to the second one.
  FrameMessageBuilder& Images(int32_t width, int32_t height);
  FrameMessageBuilder& SecondImages(int32_t width, int32_t height);

  // Adds `count` elements to each internal list (benchmarks, point infos,
  // detected bones, spheres, blob points, blob infos, integers) and the
  // profiling statistics. Contents are derived from `seed`.
  FrameMessageBuilder& InternalData(int count, uint32_t seed = 1);

  // The frame built so far; may be edited directly, e.g. to make it invalid.
  Message::Frame& frame() { return frame_; }
  const Message::Frame& frame() const { return frame_; }

  // A copy of the frame built so far; the builder keeps its content.
  Message::Frame Build() const { return frame_; }

 private:
  Message::Frame frame_;
};

// A deterministic frame of `hands` hands, `pointables` pointables and
// `gestures` gestures, with an interaction box. Pointables are spread over the
// hands as fingers (up to five per hand); the rest, or all when there are no
// hands, are tools. Gestures cycle through the four known types and the three
// live states and name a hand and a pointable of the frame when there are
// any. The same arguments give the same message on every platform.
Message::Frame Scenario(int hands, int pointables, int gestures, uint32_t seed);

// The frame event envelope (message type 102, event type 400) carrying
// `frame`, which is moved in (swapped, not copied). `processId` 0 means no
// focus information.
Message::Message FrameEvent(Message::Frame frame, uint32_t processId = 0);

// 236 bytes in the benchmark record layout, derived from `seed`.
std::string BenchmarkBytes(uint32_t seed);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_FRAMEMESSAGEBUILDER_FRAMEMESSAGEBUILDER_H
