// The frame builder that tests, benchmarks and the stand-in service share:
// complete messages, consistent ids, deterministic scenarios.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DataStructures/MessageConverters.h"
#include "tests/DataStructures/support/WireTestSupport.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Tools::FrameEvent;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Scenario;
using Vorn::Tools::Xyz;

// Each case builds a scenario twice with the same four arguments and expects identical bytes. It
// builds it once more with only the last argument changed from 5 to 6 and expects different bytes.
// It then checks the counts and that every id reference points at something in the same frame.
TEST(FrameMessageBuilder, ScenarioIsDeterministicAndCompleteWithConsistentIds) {
  struct Case {
    int hands, pointables, gestures;
    int fingers, tools;
  };
  // Fingers plus tools equals pointables in every case, e.g. 5 + 2 = 7; with no hands every
  // pointable must be a tool, since a finger has to name an existing hand.
  for (const Case& c : {Case{2, 10, 4, 10, 0}, Case{1, 7, 5, 5, 2}, Case{0, 3, 2, 0, 3}, Case{0, 0, 0, 0, 0},
                        Case{3, 4, 8, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.hands << " hands, " << c.pointables << " pointables, " << c.gestures
                                    << " gestures");
    const wire::Frame f = Scenario(c.hands, c.pointables, c.gestures, 5);
    EXPECT_TRUE(f.IsInitialized());
    EXPECT_EQ(f.SerializeAsString(), Scenario(c.hands, c.pointables, c.gestures, 5).SerializeAsString());
    EXPECT_NE(f.SerializeAsString(), Scenario(c.hands, c.pointables, c.gestures, 6).SerializeAsString());
    ASSERT_EQ(f.hands_size(), c.hands);
    ASSERT_EQ(f.pointables_size(), c.pointables);
    ASSERT_EQ(f.gestures_size(), c.gestures);
    EXPECT_TRUE(f.has_interactionboxcenter() && f.has_interactionboxsize());

    std::set<int32_t> handIds, pointableIds;
    // insert().second is false for an id already seen, so this fails on any duplicate hand id;
    // pointable ids get the same check below.
    for (const wire::Hand& h : f.hands()) EXPECT_TRUE(handIds.insert(h.id()).second);
    int fingers = 0, tools = 0;
    for (const wire::Pointable& p : f.pointables()) {
      EXPECT_TRUE(pointableIds.insert(p.id()).second);
      if (p.kind() == wire::Pointable::ToolKind) {
        ++tools;
      } else {
        ++fingers;
        EXPECT_EQ(handIds.count(p.handid()), 1u) << "finger " << p.id();
      }
    }
    EXPECT_EQ(fingers, c.fingers);
    EXPECT_EQ(tools, c.tools);
    std::set<int> types;
    for (const wire::Gesture& g : f.gestures()) {
      types.insert(g.type());
      EXPECT_GE(g.state(), 1);
      for (int32_t id : g.handids()) EXPECT_EQ(handIds.count(id), 1u);
      for (int32_t id : g.pointableids()) EXPECT_EQ(pointableIds.count(id), 1u);
      // Each gesture names exactly one hand when the frame has any hands, and none in the
      // hand-less cases.
      EXPECT_EQ(g.handids_size(), c.hands > 0 ? 1 : 0);
    }
    // Only frames with four or more gestures are checked for types; the eight-gesture case must
    // still use just these four type codes.
    if (c.gestures >= 4) {
      EXPECT_EQ(types, (std::set<int>{1, 4, 5, 6}));
    }
  }
}

TEST(FrameMessageBuilder, ImagesAndInternalDataHaveTheirDeclaredSizes) {
  FrameMessageBuilder b;
  // Two 640 x 240 images give 153600 bytes each and two second images of 32 x 2 give 64 bytes
  // each. The internal data gives three 236-byte benchmarks and 18 entries across the six other
  // repeated fields.
  b.Images(640, 240).SecondImages(32, 2).InternalData(3, 4);
  const wire::Frame& f = b.frame();
  ASSERT_EQ(f.images_size(), 2);
  ASSERT_EQ(f.secondimages_size(), 2);
  for (const wire::Image& image : f.images()) {
    std::size_t size = 0;
    EXPECT_TRUE(Vorn::CheckedImageSize(image, &size));
    EXPECT_EQ(size, 640u * 240u);
  }
  EXPECT_NE(f.images(0).data(), f.images(1).data());
  EXPECT_EQ(f.secondimages(1).data().size(), 64u);
  EXPECT_EQ(f.benchmarks_size(), 3);
  EXPECT_EQ(f.benchmarks(2).data().size(), 236u);
  EXPECT_EQ(f.pointinfos_size() + f.detectedbones_size() + f.spheres_size() + f.blobpoints_size() +
                f.blobinfos_size() + f.intvalues_size(),
            18);
  EXPECT_TRUE(f.has_profilingstatistics());
  EXPECT_TRUE(f.IsInitialized());
}

TEST(FrameMessageBuilder, FrameEventMovesTheFrameIntoAnEnvelope) {
  wire::Frame frame = FrameMessageBuilder(42, 7).Hand(1, Xyz{0, 200, 0}).Build();
  const wire::Hand* hand = &frame.hands(0);
  const wire::Message event = FrameEvent(std::move(frame), 0);
  EXPECT_EQ(event.type(), wire::Message::Event);
  EXPECT_EQ(event.event().type(), wire::Event::Frame);
  EXPECT_FALSE(event.event().has_processid());
  EXPECT_EQ(event.event().frame().id(), 42);
  // The hand keeps its address after the call, so the frame's contents were moved into the
  // envelope rather than copied.
  EXPECT_EQ(&event.event().frame().hands(0), hand);
  EXPECT_TRUE(event.IsInitialized());

  // Whereas 0 left the process id absent, a nonzero id such as 99 is stored.
  EXPECT_EQ(FrameEvent(wire::Frame(), 99).event().processid(), 99u);
}

}  // namespace
