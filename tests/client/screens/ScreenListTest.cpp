// The screen list's searches for the screen a pointer is aimed at: hits on a
// screen beat hits beside one, the nearer of two on-screen hits wins, misses
// never win, ties keep the earlier screen.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/ScreenList.h"
#include "client/internal/ListBaseImplementation.h"
#include "client/internal/ScreenImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Screen;
using Vorn::ScreenImplementation;
using Vorn::ScreenList;
using Vorn::Vector3;

// 400 x 250 mm facing +z, with its bottom-left corner at (x, 0, z).
Screen Facing(float x, float z, int32_t id) {
  return Screen(ScreenImplementation(Vector3(x, 0, z), Vector3(400, 0, 0), Vector3(0, 250, 0), id));
}

ScreenList ListOf(const std::vector<Screen>& screens) {
  Vorn::ListBaseImplementation<Screen> list;
  list.elements = screens;
  return ScreenList(std::move(list));
}

TEST(ScreenSearch, RayHits) {
  const Screen near = Facing(0, 0, 0);
  const Screen far = Facing(0, -100, 1);
  const Screen beside = Facing(1000, -50, 2);  // the ray passes left of it
  const Vector3 origin(200, 125, 100);
  const Vector3 down(0, 0, -1);
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    Vector3 direction;
    int32_t chosen;  // -1: the invalid screen
  };
  const Case cases[] = {
      {"the nearer of two on-screen hits", {far, near}, down, 0},
      {"order does not matter", {near, far}, down, 0},
      {"a hit beside a screen loses to one on a screen, even a farther one", {beside, far}, down, 1},
      {"a hit beside a screen is better than none", {beside}, down, 2},
      {"every screen missed", {near, far, beside}, Vector3(0, 0, 1), -1},
      {"parallel to every screen", {near, far}, Vector3(0, 1, 0), -1},
      {"no screens", {}, down, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListOf(c.screens).NearestHitForRay(origin, c.direction).GetId(), c.chosen);
  }
}

TEST(ScreenSearch, BesideScreensTheSmallestOvershootWins) {
  // Both hits lie beside their screens; the one 100 mm off beats the one
  // 600 mm off although it is farther from the origin.
  const ScreenList list = ListOf({Facing(-1000, -300, 0), Facing(100, 0, 1)});
  EXPECT_EQ(list.NearestHitForRay(Vector3(-500, 125, 100), Vector3(0, 0, -1)).GetId(), 0);
  EXPECT_EQ(list.NearestHitForRay(Vector3(900, 125, 100), Vector3(0, 0, -1)).GetId(), 1);
}

TEST(ScreenSearch, ExactTiesKeepTheEarlierScreen) {
  const Screen first = Facing(0, 0, 0);
  const Screen twin = Facing(0, 0, 5);
  const ScreenList list = ListOf({first, twin});
  const Screen chosen = list.NearestHitForRay(Vector3(200, 125, 100), Vector3(0, 0, -1));
  EXPECT_EQ(chosen, first);
  EXPECT_EQ(chosen, list.GetAt(0)) << "the chosen screen is a copy of the list's element";
  EXPECT_EQ(list.NearestToPoint(Vector3(200, 125, 3)), first);
}

TEST(ScreenSearch, NearestToPoint) {
  const ScreenList list = ListOf({Facing(0, -100, 0), Facing(0, 0, 1), Facing(500, 0, 2)});
  struct Case {
    Vector3 point;
    int32_t chosen;
  };
  // The last point overshoots screens 0, 1 and 2 by 50 mm each: the nearer
  // of screens 1 and 2, then the earlier.
  for (const Case& c : {Case{{200, 125, 37}, 1}, Case{{200, 125, -80}, 0}, Case{{600, 125, 0}, 2},
                        Case{{450, 125, 300}, 1}}) {
    EXPECT_EQ(list.NearestToPoint(c.point).GetId(), c.chosen) << c.point.ToString();
  }
  EXPECT_FALSE(ScreenList().NearestToPoint(Vector3()).IsValid());
}

TEST(ScreenSearch, ForAPointable) {
  Vorn::Tools::FrameMessageBuilder builder(1);
  builder.Tool(7, Vorn::Tools::Xyz{200, 125, 100}, Vorn::Tools::Xyz{0, 0, -1});
  Vorn::Message::Frame message = builder.Build();
  const Vorn::Frame frame = Vorn::MakeFrame(std::move(message));
  const ScreenList list = ListOf({Facing(0, -100, 0), Facing(0, 0, 1)});
  EXPECT_EQ(list.NearestHitForPointable(frame.GetPointable(7)).GetId(), 1);
  EXPECT_FALSE(list.NearestHitForPointable(Vorn::Pointable()).IsValid());
}

TEST(ScreenSearch, ListBasics) {
  const ScreenList list = ListOf({Facing(0, 0, 0), Facing(0, 0, 1)});
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_FALSE(list.Empty());
  EXPECT_EQ(list.GetAt(-1).GetId(), 1);
  EXPECT_FALSE(list.GetAt(2).IsValid());
  int ids = 0;
  for (const Screen& screen : list) ids = ids * 10 + screen.GetId() + 1;
  EXPECT_EQ(ids, 12);
  EXPECT_TRUE(ScreenList().IsEmpty());
}

}  // namespace
