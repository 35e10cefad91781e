// Frame population from a received message: fingers and tools by kind,
// hands with their own pointables, the interaction box, lookups by id, the
// pointable fields and the text forms.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;
namespace wire = Vorn::Message;

using Population = VornTest::LocalLinkControllerTest;

// Writes all three components, so a vector set here never keeps a wire default in any axis.
void SetVector(wire::Vector* v, float x, float y, float z) {
  v->set_x(x);
  v->set_y(y);
  v->set_z(z);
}

// A wire pointable with only the fields asked for.
wire::Pointable* AddPointable(wire::Frame& frame, int32_t id, int kind, int32_t handId, bool movement) {
  wire::Pointable* p = frame.add_pointables();
  p->set_id(id);
  // A negative kind or hand id leaves that field unset, so the reader sees an absent field;
  // MixedFrame uses this for pointable 12 (no kind) and pointable 8 (no hand).
  if (kind >= 0) p->set_kind(static_cast<wire::Pointable::PointableKind>(kind));
  if (handId >= 0) p->set_handid(handId);
  if (movement) {
    // The position is derived from the id so records stay distinct: id 11 gives (11, 111, -11). No
    // second position is written, which the finger checks rely on.
    SetVector(p->mutable_movement()->mutable_position(), float(id), 100.0f + id, -float(id));
    SetVector(p->mutable_movement()->mutable_direction(), 0, 0, -1);
    SetVector(p->mutable_movement()->mutable_velocity(), 1, 2, 3);
  }
  return p;
}

template <class List>
std::vector<int32_t> Ids(const List& list) {
  std::vector<int32_t> ids;
  // Ids are collected in list order, so the expectations below check order as well as membership.
  for (const auto& element : list) ids.push_back(element.GetId());
  return ids;
}

// Hands 1 and 2 (2 without a movement); pointables of kind 1, 0, none, 1, 0;
// only the box centre; no frame id.
wire::Frame MixedFrame() {
  FrameMessageBuilder builder;
  wire::Frame& frame = builder.frame();
  // Clearing the id leaves the frame without one; the first test expects it to read as 0 and still
  // be valid.
  frame.clear_id();
  builder.Hand(1, Xyz{-50, 220, 10});
  // Hand 2 is added through the raw message with only an id, so it has no movement and its
  // position, velocity and direction must read as zeros.
  frame.add_hands()->set_id(2);
  AddPointable(frame, 7, 1, 1, true);    // tool of hand 1
  AddPointable(frame, 11, 0, 1, true);   // finger, movement, no second position
  AddPointable(frame, 12, -1, 2, true);  // no kind
  // Pointable 8 has a kind but no hand id and no movement, so it is a tool with no hand and zero
  // vectors.
  AddPointable(frame, 8, 1, -1, false);  // tool without hand id or movement
  AddPointable(frame, 13, 0, 1, true);
  // Only the centre is set, never the size, which is what makes the interaction box invalid in the
  // first test.
  SetVector(frame.mutable_interactionboxcenter(), 0, 200, 0);
  return builder.Build();
}

TEST_F(Population, SortsPointablesByKindAndGivesEachHandItsOwn) {
  const Frame frame = Make(MixedFrame());
  EXPECT_EQ(frame.GetId(), 0);
  EXPECT_TRUE(frame.IsValid()) << "a frame without an id reads id 0";

  // Pointable 12 has no kind yet lands in the finger list, after 11 and before 13, in wire order.
  EXPECT_EQ(Ids(frame.GetFingers()), (std::vector<int32_t>{11, 12, 13}));
  EXPECT_EQ(Ids(frame.GetTools()), (std::vector<int32_t>{7, 8}));
  // The combined list is all fingers in wire order followed by all tools in wire order: 11, 12, 13
  // then 7, 8.
  EXPECT_EQ(Ids(frame.GetPointables()), (std::vector<int32_t>{11, 12, 13, 7, 8}));
  EXPECT_EQ(Ids(frame.GetHands()), (std::vector<int32_t>{1, 2}));

  const Vorn::Hand one = frame.GetHand(1);
  // A hand's own list follows the same fingers-then-tools order, restricted to pointables whose
  // hand id is 1.
  EXPECT_EQ(Ids(one.GetPointables()), (std::vector<int32_t>{11, 13, 7}));
  EXPECT_EQ(Ids(one.GetFingers()), (std::vector<int32_t>{11, 13}));
  EXPECT_EQ(Ids(one.GetTools()), (std::vector<int32_t>{7}));
  EXPECT_EQ(one.GetTool(7).GetId(), 7);
  // Kind-specific lookups search only their own kind, so asking the hand for finger 7, a tool,
  // finds nothing.
  EXPECT_FALSE(one.GetFinger(7).IsValid());
  EXPECT_FALSE(one.GetPointable(12).IsValid()) << "pointable 12 belongs to hand 2";
  // A pointable's hand is resolved through its hand id to the frame's own hand record, so it
  // compares equal to the frame's hand 2.
  EXPECT_EQ(frame.GetPointable(12).GetHand(), frame.GetHand(2));

  const Vorn::Hand two = frame.GetHand(2);
  EXPECT_EQ(Ids(two.GetPointables()), (std::vector<int32_t>{12}));
  for (const Vorn::Vector3& v : {two.GetPosition(), two.GetVelocity(), two.GetDirection()}) {
    EXPECT_EQ(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f, true) << v.ToString();
  }

  EXPECT_FALSE(frame.GetInteractionBox().IsValid()) << "a box needs both centre and size";
}

TEST_F(Population, PointableFieldsAndKinds) {
  const Frame frame = Make(MixedFrame());

  // Pointable 12 is valid even though it reports neither kind.
  const Vorn::Pointable noKind = frame.GetPointable(12);
  EXPECT_TRUE(noKind.IsValid());
  EXPECT_FALSE(noKind.IsFinger());
  EXPECT_FALSE(noKind.IsTool());
  EXPECT_EQ(noKind.ToString(), "Finger Id:12") << "kept as a finger record";
  // Converting a kindless record to either kind yields an invalid handle, even though its text
  // says Finger.
  EXPECT_FALSE(Vorn::Finger(noKind).IsValid());
  EXPECT_FALSE(Vorn::Tool(noKind).IsValid());

  const Vorn::Pointable finger = frame.GetPointable(11);
  EXPECT_EQ(finger.ToString(), "Finger Id:11");
  EXPECT_EQ(Vorn::Finger(finger), finger);
  EXPECT_EQ(Vorn::Tool(finger).ToString(), "Invalid Tool");
  // With no second position on the wire, the second position reads back the same as the position.
  EXPECT_EQ(finger.GetSecondPosition().ToString(), finger.GetPosition().ToString());
  EXPECT_EQ(finger.GetVelocity().z, 3.0f);

  const Vorn::Pointable bare = frame.GetPointable(8);
  EXPECT_EQ(bare.ToString(), "Tool Id:8");
  EXPECT_TRUE(bare.IsTool());
  EXPECT_FALSE(bare.GetHand().IsValid()) << "no hand id reads -1";
  // With no movement on the wire every vector reads as zeros, shown in the text form.
  EXPECT_EQ(bare.GetPosition().ToString(), "(0, 0, 0)");
  EXPECT_EQ(bare.GetSecondPosition().ToString(), "(0, 0, 0)");
  EXPECT_EQ(Vorn::Finger(bare).ToString(), "Invalid Finger");

  // The builder's complete pointables carry every field.
  const Frame full = Make(FrameMessageBuilder(2).Finger(3, 1, Xyz{5, 150, -20}, Xyz{0, 0, -1}, Xyz{7, 8, 9}));
  // The measures and state code are whatever the builder writes for a complete finger; the second
  // position z of -22 differs from the position z of -20, so here it is read from its own field
  // rather than copied.
  const Vorn::Finger f = full.GetFinger(3);
  EXPECT_EQ(f.GetMeasureA(), 16.5f);
  EXPECT_EQ(f.GetMeasureB(), 55.0f);
  EXPECT_EQ(f.GetMeasureC(), 0.25f);
  EXPECT_EQ(f.GetStateCode(), 1);
  EXPECT_EQ(f.GetVelocity().y, 8.0f);
  EXPECT_EQ(f.GetDirection().z, -1.0f);
  EXPECT_EQ(f.GetSecondPosition().z, -22.0f);
}

TEST_F(Population, LookupsReturnTheFirstRecordOfAnId) {
  FrameMessageBuilder builder(9);
  // Three records share id 5, in wire order: a finger at x 1, a tool at x 2, a finger at x 3.
  builder.Finger(5, 1, Xyz{1, 0, 0}, Xyz{0, 0, -1});
  builder.Tool(5, Xyz{2, 0, 0}, Xyz{0, 0, -1});
  builder.Finger(5, 1, Xyz{3, 0, 0}, Xyz{0, 0, -1});
  // Two hands share id 1; only the first, at x 10, is ever returned by lookup.
  builder.Hand(1, Xyz{10, 0, 0}).Hand(1, Xyz{20, 0, 0});
  const Frame frame = Make(builder);

  // Finger 5 at x 1 wins over both the tool and the later finger, so the search stops at the first
  // match.
  EXPECT_EQ(frame.GetPointable(5).GetPosition().x, 1.0f) << "fingers are searched before tools";
  EXPECT_EQ(frame.GetFinger(5).GetPosition().x, 1.0f);
  EXPECT_EQ(frame.GetTool(5).GetPosition().x, 2.0f);
  EXPECT_EQ(frame.GetHand(1).GetPosition().x, 10.0f);
  // A hand's lookup keeps the same first-match rule as the frame's.
  EXPECT_EQ(frame.GetHand(1).GetPointable(5).GetPosition().x, 1.0f);
  EXPECT_FALSE(frame.GetHand(3).IsValid());
  EXPECT_FALSE(frame.GetPointable(6).IsValid());
  EXPECT_EQ(frame.GetPointable(6).ToString(), "Invalid Pointable");
  EXPECT_EQ(frame.GetTool(6).ToString(), "Invalid Tool");
}

TEST_F(Population, MakingMoreFramesOnOneImplementationBuildsNothingNew) {
  // Only the swipe bit is enabled, so the type 1 gesture below survives population.
  SetMask(VornTest::kSwipeBit);
  const Frame frame = Make(FrameMessageBuilder(4)
                               .Hand(1, Xyz{0, 200, 0})
                               .Finger(2, 1, Xyz{0, 210, -50}, Xyz{0, 0, -1})
                               .Tool(3, Xyz{0, 180, -40}, Xyz{0, 0, -1})
                               .Gesture(6, 1, 2, 10, {1}, {2})
                               .InteractionBox(Xyz{0, 200, 0}, Xyz{200, 200, 200}));
  // The cast exposes the record vectors so the test can count them after more frames are
  // requested.
  const auto* implementation = static_cast<Vorn::FrameImplementation*>(frame.GetImplementation());
  // The address of the first hand record is taken now and compared at the end to show it never
  // moved.
  const Vorn::HandImplementation* handRecord = &implementation->GetHands().front();

  // Getting the frame back from an element returns a handle to the same implementation rather than
  // building a new one; the counts of 1 below show nothing was populated twice.
  const Frame again = frame.GetHand(1).GetFrame();
  const Frame third = frame.GetPointable(2).GetFrame();
  EXPECT_EQ(again, frame);
  EXPECT_EQ(third, frame);
  EXPECT_EQ(implementation->GetHands().size(), 1u);
  EXPECT_EQ(implementation->GetFingers().size(), 1u);
  EXPECT_EQ(implementation->GetTools().size(), 1u);
  EXPECT_EQ(implementation->GetGestures().size(), 1u);
  EXPECT_NE(implementation->GetInteractionBox(), nullptr);
  EXPECT_EQ(&implementation->GetHands().front(), handRecord) << "records never move";
  // The hand's finger list and the frame's lookup give equal handles because both point at the one
  // finger record.
  EXPECT_EQ(frame.GetHand(1).GetFingers().GetAt(0), frame.GetFinger(2));
}

TEST_F(Population, HandRecordsKeepTheWireAccumulators) {
  FrameMessageBuilder builder(10);
  builder.Hand(1, Xyz{1, 2, 3});
  wire::MatrixD* rotation = builder.frame().mutable_hands(0)->mutable_rotation();
  // Columns (1, 2, 3), (4, 5, 6), (7, 8, 9).
  double next = 1.0;
  // Filling the columns in order gives column1 (1, 2, 3), column2 (4, 5, 6) and column3 (7, 8, 9).
  for (wire::VectorD* column : {rotation->mutable_column1(), rotation->mutable_column2(), rotation->mutable_column3()}) {
    column->set_x(next++);
    column->set_y(next++);
    column->set_z(next++);
  }
  builder.frame().mutable_hands(0)->set_scale(0.25);
  // Hand 2 has no rotation; the final check reads its accumulator.
  builder.frame().add_hands()->set_id(2);
  const Frame frame = Make(builder);
  const auto* implementation = static_cast<Vorn::FrameImplementation*>(frame.GetImplementation());

  const Vorn::HandImplementation& hand = implementation->GetHands()[0];
  // Row-major, column k from the k-th wire vector.
  const std::array<double, 9> expected{1, 4, 7, 2, 5, 8, 3, 6, 9};
  // Column 1, (1, 2, 3), lands at indices 0, 3 and 6, which is why the expected array starts 1, 4,
  // 7.
  EXPECT_EQ(hand.rotation, expected);
  // The translation reads back (1, 2, 3), the position given to the builder for hand 1.
  EXPECT_EQ(hand.translation, (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(hand.scale, 0.25);
  EXPECT_EQ(frame.GetHand(1).GetSphereRadius(), 80.0f);
  EXPECT_EQ(frame.GetHand(1).GetSphereCenter().y, 42.0f);
  EXPECT_EQ(frame.GetHand(1).GetVectorA().y, -1.0f);

  // Without a rotation the accumulator is all zeros, not the identity.
  EXPECT_EQ(implementation->GetHands()[1].rotation, (std::array<double, 9>{}));
}

TEST_F(Population, TextForms) {
  const Frame frame = Make(FrameMessageBuilder(42).Hand(3, Xyz{0, 0, 0}).Tool(7, Xyz{}, Xyz{0, 0, -1}));
  // The id is far beyond the 32-bit range; the text form must print all of it, so the frame id
  // cannot be stored in 32 bits.
  const Frame big = Make(FrameMessageBuilder(-9000000000000000000LL));
  struct Case {
    std::string text;
    const char* expected;
  };
  // Each text form is computed when the case is built; pointable 7 prints as a tool whether
  // reached through GetPointable or GetTool.
  const Case cases[] = {
      {frame.ToString(), "Frame Id:42"},
      {big.ToString(), "Frame Id:-9000000000000000000"},
      {frame.GetHand(3).ToString(), "Hand Id:3"},
      {frame.GetPointable(7).ToString(), "Tool Id:7"},
      {frame.GetTool(7).ToString(), "Tool Id:7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
