// Gestures: the code maps, population by the enabled-gesture mask, the kinds,
// equality by content, the hands and pointables a gesture names, and the
// gestures since an earlier frame of the history.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/GestureCodes.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

using Gestures = VornTest::LocalLinkControllerTest;

std::vector<int32_t> Types(const Vorn::GestureList& list) {
  std::vector<int32_t> types;
  for (const Vorn::Gesture& g : list) types.push_back(g.GetType());
  return types;
}

std::vector<int32_t> Ids(const Vorn::GestureList& list) {
  std::vector<int32_t> ids;
  for (const Vorn::Gesture& g : list) ids.push_back(g.GetId());
  return ids;
}

TEST(GestureCodes, MapWireCodesTypesAndNames) {
  const int32_t known[] = {1, 4, 5, 6};
  // Scanning from -2 to 12 covers the neighbours of every known code; only 1, 4, 5 and 6 map to
  // themselves, and every other value maps to -1.
  for (int32_t wireType = -2; wireType <= 12; ++wireType) {
    const bool isKnown = std::find(std::begin(known), std::end(known), wireType) != std::end(known);
    EXPECT_EQ(Vorn::GestureTypeFromWire(wireType), isKnown ? wireType : -1) << wireType;
  }
  for (int32_t state = -1; state <= 5; ++state) {
    // Only states 1 to 3 pass through; 0, negatives and anything above 3 read as -1.
    EXPECT_EQ(Vorn::GestureStateFromWire(state), state >= 1 && state <= 3 ? state : -1) << state;
  }

  struct Name {
    int32_t type;
    const char* name;
  };
  const Name names[] = {{1, "Gestures:Swipe"}, {4, "Gestures:Circle"}, {5, "Gestures:ScreenTap"}, {6, "Gestures:KeyTap"}};
  // Each known type must round-trip through its name in both directions.
  for (const Name& n : names) {
    EXPECT_STREQ(Vorn::GestureNameFromType(n.type), n.name);
    EXPECT_EQ(Vorn::GestureTypeFromName(n.name), n.type);
  }
  // Unknown types give a null pointer, not an empty string.
  for (int32_t type : {-1, 0, 2, 3, 7}) EXPECT_EQ(Vorn::GestureNameFromType(type), nullptr) << type;
  // Name matching is exact: case differences, a trailing space, a missing prefix or an unrelated
  // name all give -1.
  for (const char* text : {"", "Gestures:swipe", "Gestures:Swipe ", "Swipe", "FingerPoints"}) {
    EXPECT_EQ(Vorn::GestureTypeFromName(text), -1) << text;
  }
}

TEST_F(Gestures, TheMaskDecidesWhichGesturesAFrameKeeps) {
  // Wire types 1 and 4, and 9, which no schema version this client knows:
  // it parses into the unknown fields and reads as type 0.
  FrameMessageBuilder builder(5);
  builder.Gesture(1, 1, 1, 0, {}, {}).Gesture(2, 4, 1, 0, {}, {});
  std::string bytes = builder.Build().SerializeAsString();
  // In the protobuf wire format a repeated field may be appended to already serialized bytes, so
  // this adds a third gesture entry without going through the builder.
  bytes += std::string("\x2a\x04\x08\x03\x18\x09", 6);  // gestures { id: 3 type: 9 }
  Vorn::Message::Frame parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  // The parse keeps all three gestures; the third is filtered out later during population, not by
  // the parser.
  ASSERT_EQ(parsed.gestures_size(), 3);

  struct Case {
    uint32_t mask;
    std::vector<int32_t> types;
  };
  const Case cases[] = {
      {0, {}},
      {VornTest::kSwipeBit, {1}},
      {VornTest::kSwipeBit | VornTest::kCircleBit, {1, 4}},
      {0xFFFFFFFFu & ~(1u << 31), {1, 4}},  // no name ever sets bit 31
  };
  // The mask is set before each Make because filtering happens while the frame is populated.
  for (const Case& c : cases) {
    SetMask(c.mask);
    const Frame frame = Make(parsed);
    EXPECT_EQ(Types(frame.GetGestures()), c.types) << "mask " << c.mask;
  }
}

TEST_F(Gestures, KindsShareTheRecordOfTheirType) {
  SetMask(VornTest::kCircleBit | VornTest::kSwipeBit);
  const Frame frame = Make(FrameMessageBuilder(6)
                               .Tool(7, Xyz{}, Xyz{0, 0, -1})
                               .Gesture(1, 4, 2, 1500000, {}, {7})
                               .Gesture(2, 1, 3, 10, {}, {-1, 7})
                               .Gesture(3, 1, 1, 10, {}, {}));
  const Vorn::Gesture gesture = frame.GetGesture(1);
  // Converting to the matching kind keeps the same implementation rather than copying the record.
  const Vorn::CircleGesture circle(gesture);
  EXPECT_EQ(circle.GetImplementation(), gesture.GetImplementation());
  EXPECT_EQ(circle.GetType(), 4);
  EXPECT_EQ(circle.GetState(), 2);
  EXPECT_EQ(circle.GetMeasureA(), 1.75f);
  EXPECT_EQ(circle.GetMeasureB(), 32.0f);
  EXPECT_EQ(circle.GetVectorB().y, 220.0f);
  EXPECT_EQ(circle.GetVectorA().z, 1.0f);
  EXPECT_EQ(circle.GetPointable(), frame.GetPointable(7));
  // The duration is in microseconds: 1500000 / 1000000 gives the 1.5 seconds checked next.
  EXPECT_EQ(gesture.GetDuration(), 1500000);
  EXPECT_FLOAT_EQ(gesture.GetDurationSeconds(), 1.5f);
  EXPECT_EQ(gesture.ToString(), "Gesture Id:1");

  // Converting to a different kind yields the invalid gesture, with type -1 and the invalid text.
  const Vorn::SwipeGesture notASwipe(gesture);
  EXPECT_FALSE(notASwipe.IsValid());
  EXPECT_EQ(notASwipe.GetType(), -1);
  EXPECT_EQ(notASwipe.ToString(), "Invalid Gesture");
  EXPECT_FALSE(Vorn::KeyTapGesture(gesture).IsValid());
  EXPECT_FALSE(Vorn::ScreenTapGesture(gesture).IsValid());

  const Vorn::SwipeGesture swipe(frame.GetGesture(2));
  EXPECT_EQ(swipe.GetMeasureB(), 850.0f);
  EXPECT_EQ(swipe.GetVectorC().x, -60.0f);
  // GetPointable takes the first named id, which is -1 here, so it finds nothing even though tool
  // 7 follows.
  EXPECT_FALSE(swipe.GetPointable().IsValid()) << "the first named id is -1";
  EXPECT_FALSE(Vorn::SwipeGesture(frame.GetGesture(3)).GetPointable().IsValid()) << "names none";
  // GetPointables drops the -1 and keeps tool 7, giving a count of 1.
  EXPECT_EQ(swipe.GetPointables().GetCount(), 1) << "-1 names nothing the frame has";

  EXPECT_FALSE(frame.GetGesture(99).IsValid());
}

TEST_F(Gestures, GetGestureOfANegativeIdIsAlwaysInvalid) {
  SetMask(VornTest::kSwipeBit);
  // A gesture with id -1 is still kept in the frame's list.
  const Frame frame = Make(FrameMessageBuilder(6).Gesture(-1, 1, 1, 0, {}, {}));
  ASSERT_EQ(frame.GetGestures().GetCount(), 1);
  EXPECT_TRUE(frame.GetGestures().GetAt(0).IsValid());
  // Lookup by id never matches a negative id, even when the list holds a gesture with that id.
  EXPECT_FALSE(frame.GetGesture(-1).IsValid());
}

TEST_F(Gestures, EqualityComparesIdStateAndFrameIdButNotType) {
  SetMask(VornTest::kSwipeBit | VornTest::kCircleBit);
  const Frame a = Make(FrameMessageBuilder(20).Gesture(5, 1, 2, 0, {}, {}).Gesture(6, 1, 3, 0, {}, {}));
  const Frame b = Make(FrameMessageBuilder(20).Gesture(5, 4, 2, 0, {}, {}).Gesture(6, 1, 2, 0, {}, {}));
  const Frame c = Make(FrameMessageBuilder(21).Gesture(5, 1, 2, 0, {}, {}));
  // Both gestures have id 5, state 2 and frame id 20 but types 1 and 4; equality ignores type and
  // the separate frame objects.
  EXPECT_TRUE(a.GetGesture(5) == b.GetGesture(5)) << "two frame objects of one frame id; type ignored";
  EXPECT_TRUE(a.GetGesture(6) != b.GetGesture(6)) << "different states";
  EXPECT_TRUE(a.GetGesture(5) != c.GetGesture(5)) << "different frame ids";
  const Vorn::Gesture invalid;
  // An invalid gesture compares unequal even to itself, and to any valid one in either order.
  EXPECT_FALSE(invalid == invalid);
  EXPECT_FALSE(a.GetGesture(5) == invalid);
  EXPECT_FALSE(invalid == a.GetGesture(5));
}

TEST_F(Gestures, NamedHandsAndPointablesThatTheFrameLacksAreLeftOut) {
  SetMask(VornTest::kKeyTapBit);
  const Frame frame = Make(FrameMessageBuilder(30)
                               .Hand(9, Xyz{})
                               .Finger(4, 9, Xyz{}, Xyz{0, 0, -1})
                               .Tool(2, Xyz{}, Xyz{0, 0, -1})
                               .Gesture(1, 6, 1, 0, {3, 9}, {2, 8, 4}));
  const Vorn::Gesture gesture = frame.GetGesture(1);
  ASSERT_EQ(gesture.GetHands().GetCount(), 1);
  EXPECT_EQ(gesture.GetHands().GetAt(0), frame.GetHand(9));
  const Vorn::PointableList pointables = gesture.GetPointables();
  ASSERT_EQ(pointables.GetCount(), 2);
  // Missing ids are skipped without reordering the rest, leaving 2 then 4.
  EXPECT_EQ(pointables.GetAt(0).GetId(), 2) << "in the order the gesture names them";
  EXPECT_EQ(pointables.GetAt(1).GetId(), 4);
  // The key tap's single pointable is the first named one the frame has.
  EXPECT_EQ(Vorn::KeyTapGesture(gesture).GetPointable().GetId(), 2);
  EXPECT_EQ(gesture.GetFrame(), frame);
}

class GesturesSince : public Gestures {
 protected:
  void SetUp() override {
    Gestures::SetUp();
    SetMask(VornTest::kSwipeBit);
    // History 12, 11, 10, 9 (index 0 the newest); each frame has one gesture
    // whose id is the frame id.
    for (int32_t id = 9; id <= 12; ++id) {
      // Each frame is pushed to the front, so after the loop index 0 of the history holds frame
      // 12.
      history_.push_back(Make(FrameMessageBuilder(id).Gesture(id, 1, 2, 0, {}, {})));
      Peer().PushHistoryFront(history_.back());
    }
  }
  // history_ is kept in ascending id order, so frame id 9 sits at index 0, the reverse of the
  // history's order.
  const Frame& InHistory(int32_t id) const { return history_[static_cast<std::size_t>(id - 9)]; }

  std::vector<Frame> history_;
};

TEST_F(GesturesSince, ListsTheFramesBetweenOldestFirst) {
  const Frame outside = Make(FrameMessageBuilder(20).Gesture(20, 1, 2, 0, {}, {}));
  // Frame id 12 but gesture id 77; the "found by id" case returns 10, 11, 12, showing the history
  // frames' gestures are used, not this frame's own.
  const Frame copyOf12 = Make(FrameMessageBuilder(12).Gesture(77, 1, 2, 0, {}, {}));
  struct Case {
    const char* name;
    Frame frame;
    Frame since;
    std::vector<int32_t> ids;
  };
  // Gestures come from the frames after the older of the two up to the newer one, oldest first; a
  // frame missing from the history contributes only its own gestures, and an invalid frame on
  // either side gives an empty list.
  const Case cases[] = {
      {"predecessor", InHistory(10), InHistory(9), {10}},
      {"two back", InHistory(12), InHistory(10), {11, 12}},
      {"either order", InHistory(10), InHistory(12), {11, 12}},
      {"whole history", InHistory(12), InHistory(9), {10, 11, 12}},
      {"not in history", outside, InHistory(9), {20}},
      {"found by id", copyOf12, InHistory(9), {10, 11, 12}},
      {"same frame", InHistory(11), InHistory(11), {}},
      {"invalid frame", Frame(), InHistory(9), {}},
      {"invalid since", InHistory(12), Frame(), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(c.frame.GetGestures(c.since)), c.ids) << c.name;
  }
  // The gestures returned are the history frames' own.
  EXPECT_EQ(InHistory(12).GetGestures(InHistory(10)).GetAt(0).GetFrame(), InHistory(11));
}

}  // namespace
