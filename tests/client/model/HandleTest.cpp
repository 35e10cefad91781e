// Handle rules shared by every element type: invalid objects and their text
// forms, equality by identity, copies and assignment sharing one
// implementation, and handles that keep their frame alive.
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::FrameImplementation;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

using Handles = VornTest::LocalLinkControllerTest;

template <class Handle>
void ExpectInvalid(const Handle& handle, const char* text) {
  SCOPED_TRACE(text);
  EXPECT_FALSE(handle.IsValid());
  // An invalid handle must be unequal to itself under both operators.
  EXPECT_FALSE(handle == handle);
  EXPECT_TRUE(handle != handle);
  EXPECT_EQ(handle.ToString(), text);
  std::ostringstream out;
  // The stream operator must print exactly the ToString text.
  out << handle;
  EXPECT_EQ(out.str(), text);
}

long ShareCount(const Frame& frame) {
  // FrameImplementation is shared through std::shared_ptr; the use count of a weak pointer from
  // weak_from_this is the number of shared owners, one per frame handle holding it.
  return static_cast<FrameImplementation*>(frame.GetImplementation())->weak_from_this().use_count();
}

TEST_F(Handles, DefaultHandlesAreTheInvalidObjectsAndEqualNothing) {
  ExpectInvalid(Frame(), "Invalid Frame");
  ExpectInvalid(Vorn::Hand(), "Invalid Hand");
  ExpectInvalid(Vorn::InteractionBox(), "Invalid Interaction Box");
  ExpectInvalid(Vorn::Pointable(), "Invalid Pointable");
  ExpectInvalid(Vorn::Finger(), "Invalid Finger");
  ExpectInvalid(Vorn::Tool(), "Invalid Tool");
  ExpectInvalid(Vorn::Gesture(), "Invalid Gesture");
  ExpectInvalid(Vorn::CircleGesture(), "Invalid Gesture");
  ExpectInvalid(Vorn::KeyTapGesture(), "Invalid Gesture");

  // Every default handle of a type reads the one invalid implementation.
  EXPECT_EQ(Frame().GetImplementation(), Frame().GetImplementation());
  EXPECT_EQ(Vorn::Hand().GetImplementation(), Vorn::Hand().GetImplementation());
  // All gesture kinds share one invalid implementation.
  EXPECT_EQ(Vorn::Gesture().GetImplementation(), Vorn::SwipeGesture().GetImplementation());
  // Finger and tool have separate invalid implementations, since each keeps its kind.
  EXPECT_NE(Vorn::Finger().GetImplementation(), Vorn::Tool().GetImplementation());
}

TEST_F(Handles, InvalidObjectsAnswerWithDefaults) {
  const Frame frame;
  EXPECT_EQ(frame.GetId(), -1);
  EXPECT_EQ(frame.GetTimestamp(), 0);
  EXPECT_TRUE(frame.GetHands().IsEmpty());
  EXPECT_TRUE(frame.GetPointables().IsEmpty());
  EXPECT_TRUE(frame.GetGestures().IsEmpty());
  EXPECT_FALSE(frame.GetInteractionBox().IsValid());
  EXPECT_FALSE(frame.GetHand(0).IsValid());

  const Vorn::Hand hand;
  EXPECT_EQ(hand.GetId(), -1);
  // Summing the components checks several zero defaults at once.
  EXPECT_EQ(hand.GetPosition().x + hand.GetDirection().z + hand.GetSphereRadius(), 0.0f);
  EXPECT_TRUE(hand.GetPointables().IsEmpty());
  EXPECT_EQ(hand.GetFrame().GetId(), -1);

  // The invalid tool and finger keep their kind.
  EXPECT_TRUE(Vorn::Tool().IsTool());
  EXPECT_FALSE(Vorn::Tool().IsFinger());
  EXPECT_TRUE(Vorn::Finger().IsFinger());
  EXPECT_FALSE(Vorn::Pointable().IsFinger() || Vorn::Pointable().IsTool());
  EXPECT_EQ(Vorn::Pointable().GetFrame().GetId(), -1);
  EXPECT_FALSE(Vorn::Pointable().GetHand().IsValid());

  const Vorn::Gesture gesture;
  EXPECT_EQ(gesture.GetType(), -1);
  EXPECT_EQ(gesture.GetState(), -1);
  EXPECT_EQ(gesture.GetId(), -1);
  EXPECT_EQ(gesture.GetDurationSeconds(), 0.0f);
  EXPECT_TRUE(gesture.GetHands().IsEmpty());
  EXPECT_EQ(gesture.GetFrame().GetId(), -1);

  const Vorn::InteractionBox box;
  // The invalid box normalises and denormalises to zeros rather than using any size.
  EXPECT_EQ(box.Normalize(Vorn::Vector3(1, 2, 3)).x, 0.0f);
  EXPECT_EQ(box.Denormalize(Vorn::Vector3(1, 1, 1)).y, 0.0f);
}

TEST_F(Handles, EqualityIsIdentityOfAValidImplementation) {
  const Frame a = Make(FrameMessageBuilder(7).Hand(1, Xyz{0, 200, 0}));
  const Frame copy = a;
  const Frame b = Make(FrameMessageBuilder(7).Hand(1, Xyz{0, 200, 0}));
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a != copy);
  // Equality is identity of the implementation, so equal content from two Make calls still
  // compares unequal.
  EXPECT_TRUE(a != b) << "same id, same data, different frame objects";
  EXPECT_EQ(a.GetHand(1), copy.GetHand(1));
  EXPECT_NE(a.GetHand(1), b.GetHand(1));

  // A frame of id -1 from the service is invalid even through one object.
  const Frame minusOne = Make(FrameMessageBuilder(-1));
  // Id -1 makes a frame invalid even through a single object, and invalid objects equal nothing.
  EXPECT_FALSE(minusOne == minusOne);
}

TEST_F(Handles, AssignmentSharesAndKeepsCountsOnSelfAssignment) {
  Frame frame = Make(FrameMessageBuilder(3));
  const long before = ShareCount(frame);
  Frame& alias = frame;
  // Self-assignment must leave the owner count unchanged.
  frame = alias;
  EXPECT_EQ(ShareCount(frame), before);
  EXPECT_TRUE(frame.IsValid());

  Frame other;
  other = frame;
  EXPECT_EQ(ShareCount(frame), before + 1);
  // Assigning the same owner again must not add a second share.
  other = frame;  // same owner again
  EXPECT_EQ(ShareCount(frame), before + 1);
  // Assigning an invalid frame releases the share held by other.
  other = Frame();
  EXPECT_EQ(ShareCount(frame), before);
}

TEST_F(Handles, ElementHandlesKeepTheirFrameAlive) {
  Vorn::Hand hand;
  Vorn::Pointable tool;
  Vorn::Gesture gesture;
  Vorn::PointableList list;
  SetMask(VornTest::kSwipeBit);
  {
    const Frame frame = Make(FrameMessageBuilder(41)
                                 .Hand(4, Xyz{10, 250, -5})
                                 .Tool(9, Xyz{1, 2, 3}, Xyz{0, 0, -1})
                                 .Gesture(2, 1, 1, 100, {4}, {9}));
    // The history holds another reference until it is cleared at the end of the scope.
    Peer().PushHistoryFront(frame);
    hand = frame.GetHand(4);
    tool = frame.GetPointable(9);
    gesture = frame.GetGesture(2);
    list = frame.GetPointables();
    // Once the history is cleared and the frame handle leaves scope, only the element handles
    // still own the frame.
    Peer().ClearHistory();
  }
  // Every frame handle and the history are gone; the address sanitizer would
  // flag any read of a freed frame here.
  EXPECT_EQ(hand.GetPosition().y, 250.0f);
  EXPECT_EQ(hand.GetFrame().GetId(), 41);
  EXPECT_EQ(hand.GetFrame(), hand.GetFrame());
  EXPECT_EQ(tool.GetPosition().z, 3.0f);
  EXPECT_EQ(tool.GetFrame().GetId(), 41);
  EXPECT_EQ(gesture.GetHands().GetAt(0), hand);
  EXPECT_EQ(list.GetAt(0), tool);
}

TEST_F(Handles, AFrameNeedsASharedOwner) {
  auto unowned = std::make_unique<FrameImplementation>(FrameMessageBuilder(5).Build());
  // A Frame handle takes shared ownership of the implementation through shared_from_this, which
  // throws std::bad_weak_ptr when no shared_ptr owns the object.
  EXPECT_THROW(Frame frame(unowned.get()), std::bad_weak_ptr);
}

TEST_F(Handles, TheMessageIsTakenOverWithoutACopy) {
  Vorn::Message::Frame message = FrameMessageBuilder(8).Images(64, 4).Build();
  // The address of the second image's pixel buffer is kept to compare after the move.
  const char* pixels = message.images(1).data().data();
  const Frame frame = Vorn::MakeFrame(std::move(message));
  EXPECT_EQ(message.ByteSizeLong(), 0u) << "the caller's message is left empty";
  const auto* implementation = static_cast<FrameImplementation*>(frame.GetImplementation());
  // The same buffer address after MakeFrame shows the message was moved in, not copied.
  EXPECT_EQ(implementation->GetMessage().images(1).data().data(), pixels);
  EXPECT_EQ(frame.GetId(), 8);
}

}  // namespace
