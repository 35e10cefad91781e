// Element lists: positions (negative ones count from the end), the extremes
// with their tie and NaN rules, appending (also to itself) and iteration.
#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

using Lists = VornTest::LocalLinkControllerTest;

// A frame of tools with ids 0, 1, ... at the given x (and z) positions.
Frame ToolsAt(const std::vector<float>& xs, const std::vector<float>& zs = {}) {
  FrameMessageBuilder builder(1);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    builder.Tool(static_cast<int32_t>(i), Xyz{xs[i], 100.0f, i < zs.size() ? zs[i] : 0.0f}, Xyz{0, 0, -1});
  }
  Vorn::Message::Frame message = builder.Build();
  return Vorn::MakeFrame(std::move(message));
}

TEST_F(Lists, PositionsCountFromEitherEnd) {
  const Frame frame = ToolsAt({1, 2, 3});
  const Vorn::PointableList list = frame.GetPointables();
  ASSERT_EQ(list.GetCount(), 3);
  struct Case {
    int32_t index;
    int32_t id;  // -1: the invalid pointable
  };
  // With three elements the valid positions are 0 to 2 and -1 to -3, and a negative position
  // counts back from the end, so -1 is 3 - 1 = 2 and -3 is 0. Positions 3 and -4 are just out of
  // range, and INT32_MIN and INT32_MAX must also give the invalid pointable rather than wrap into
  // range.
  const Case cases[] = {{0, 0}, {2, 2}, {-1, 2}, {-3, 0}, {3, -1}, {-4, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.GetAt(c.index).GetId(), c.id) << "index " << c.index;
  }
  // The element reached by a negative position compares equal to the same element looked up by id
  // on the frame.
  EXPECT_EQ(list.GetAt(-1), frame.GetPointable(2));

  // A default-constructed list is empty, and a lookup or an extreme on it gives an invalid element
  // instead of failing.
  const Vorn::PointableList empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_FALSE(empty.GetAt(0).IsValid());
  EXPECT_FALSE(empty.GetLeftmost().IsValid());
  EXPECT_FALSE(empty.GetRightmost().IsValid());
  EXPECT_FALSE(empty.GetFrontmost().IsValid());
}

TEST_F(Lists, ExtremesTakeTheFirstOfEqualsAndNeverNaN) {
  enum Which { kLeft, kRight, kFront };
  struct Case {
    std::vector<float> xs;
    std::vector<float> zs;
    Which which;
    int32_t id;  // -1: none qualifies
  };
  // Ties: two tools at x 5 give id 0, and two at 7 give id 1, so the first equal element wins. NaN
  // positions are skipped. With z {4, -2, NaN} the frontmost is the smallest z, -2, which is id 1.
  // An element exactly at -FLT_MAX never counts as rightmost and one at FLT_MAX never as leftmost,
  // yet one at -infinity still counts as leftmost.
  const Case cases[] = {
      {{5, 5, 6}, {}, kLeft, 0},
      {{1, 7, 7}, {}, kRight, 1},
      {{NAN, 3}, {}, kLeft, 1},
      {{NAN, 3}, {}, kRight, 1},
      {{NAN}, {}, kLeft, -1},
      {{0, 0, 0}, {4, -2, NAN}, kFront, 1},
      {{-FLT_MAX}, {}, kRight, -1},
      {{FLT_MAX}, {}, kLeft, -1},
      {{-INFINITY, 2}, {}, kLeft, 0},
  };
  for (const Case& c : cases) {
    const Frame frame = ToolsAt(c.xs, c.zs);
    const Vorn::PointableList list = frame.GetPointables();
    const Vorn::Pointable chosen =
        c.which == kLeft ? list.GetLeftmost() : c.which == kRight ? list.GetRightmost() : list.GetFrontmost();
    EXPECT_EQ(chosen.GetId(), c.id) << "case with first x " << c.xs[0] << ", which " << c.which;
  }

  // The other lists use the same rule on their elements' positions.
  const Frame hands =
      Make(FrameMessageBuilder(2).Hand(1, Xyz{30, 0, 0}).Hand(2, Xyz{-30, 0, 0}).Hand(3, Xyz{-30, 0, 0}));
  // Hands 2 and 3 tie at x -30, and the earlier one, id 2, is leftmost.
  EXPECT_EQ(hands.GetHands().GetLeftmost().GetId(), 2);
  EXPECT_EQ(hands.GetHands().GetRightmost().GetId(), 1);
  EXPECT_EQ(ToolsAt({4, -4}).GetTools().GetLeftmost().GetId(), 1);
}

TEST_F(Lists, AppendSharesWithCopiesAndMayAppendItself) {
  const Frame frame = Make(FrameMessageBuilder(3)
                               .Finger(1, 9, Xyz{}, Xyz{0, 0, -1})
                               .Finger(2, 9, Xyz{}, Xyz{0, 0, -1})
                               .Tool(3, Xyz{}, Xyz{0, 0, -1}));
  Vorn::PointableList list = ToolsAt({0}).GetPointables();
  // The copy is taken before appending, and the test expects it to see the appended elements too.
  const Vorn::PointableList earlierCopy = list;
  // Append returns the list, so the calls chain: 1 tool + 2 fingers + 1 tool gives a count of 4.
  list.Append(frame.GetFingers()).Append(frame.GetTools());

  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(earlierCopy.GetCount(), 4) << "copies share one list";
  // Position 1 is the first appended finger, which equals the frame's pointable with id 1.
  EXPECT_EQ(list.GetAt(1), frame.GetPointable(1));
  EXPECT_EQ(list.GetAt(1).ToString(), "Finger Id:1");
  EXPECT_EQ(list.GetAt(3).ToString(), "Tool Id:3");
  EXPECT_EQ(frame.GetFingers().GetCount(), 2) << "the source is unchanged";

  // Appending a list to itself doubles it from 4 to 8, so position 5 (4 + 1) repeats position 1.
  list.Append(list);
  ASSERT_EQ(list.GetCount(), 8);
  EXPECT_EQ(list.GetAt(5), list.GetAt(1));
  Vorn::GestureList gestures;
  // Appending an empty list to itself leaves it empty.
  gestures.Append(gestures);
  EXPECT_TRUE(gestures.IsEmpty());

  // Lists from a frame are new every time: appending to one changes no frame.
  Vorn::PointableList fromFrame = frame.GetPointables();
  // The frame has 3 pointables (2 fingers and 1 tool), so the fresh list grows to 6 while the
  // frame still reports 3.
  fromFrame.Append(frame.GetPointables());
  EXPECT_EQ(fromFrame.GetCount(), 6);
  EXPECT_EQ(frame.GetPointables().GetCount(), 3);
}

TEST_F(Lists, IterationVisitsEveryPositionInOrder) {
  const Frame frame = ToolsAt({0, 1, 2, 3});
  const Vorn::ToolList tools = frame.GetTools();
  std::vector<int32_t> seen;
  for (const Vorn::Tool& tool : tools) seen.push_back(tool.GetId());
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3}));

  auto it = tools.begin();
  EXPECT_EQ((*it).GetId(), 0);
  // Post-increment yields the element at the old position, 0, and leaves the iterator at 1, so the
  // pre-increment on the next line lands on 2.
  EXPECT_EQ((*it++).GetId(), 0);
  EXPECT_EQ((*++it).GetId(), 2);
  EXPECT_NE(it, tools.end());
  EXPECT_EQ(tools.begin(), tools.begin());
  // Each GetTools call builds a new list, so iterators from two calls on one frame compare
  // unequal.
  EXPECT_NE(tools.begin(), frame.GetTools().begin()) << "positions in different lists";

  int visits = 0;
  // A default frame has no hands, so the loop body never runs.
  for (const Vorn::Hand& hand : Frame().GetHands()) visits += hand.GetId();
  EXPECT_EQ(visits, 0);
}

}  // namespace
