// When two readings of the locator's screen show the same picture, and when
// grabs one after another show the window at rest in a wanted view.

#include <gtest/gtest.h>

#include <functional>

#include "tools/simulated_user/LocatorScreenReader.h"

namespace {

using Vorn::Tools::Disc;
using Vorn::Tools::LocatorScreenState;
using Vorn::Tools::LocatorView;
using Vorn::Tools::PixelBox;
using Vorn::Tools::ReadAlike;

// Every disc is 50 pixels across; pie defaults to an empty pie.
Disc MakeDisc(double x, double y, bool marker, double pie = 0) {
  Disc disc;
  disc.centre = {x, y};
  disc.diameter = 50;
  disc.marker = marker;
  disc.pieFraction = pie;
  return disc;
}

// The completion text with the pointer circles of two pointables.
LocatorView Complete() {
  // Each case compares a changed copy against a fresh reading, so changes never pile up between
  // cases.
  LocatorView view;
  view.width = 1280;
  view.height = 1024;
  view.state = LocatorScreenState::kMessage;
  view.discs = {MakeDisc(300, 500, false), MakeDisc(900, 501, false)};
  view.statusText = PixelBox{140, 230, 1139, 290};
  return view;
}

TEST(ReadAlike, TellsAPictureAtRestFromOneCaughtInAChange) {
  struct Case {
    const char* name;
    std::function<void(LocatorView&)> change;
    bool alike;
  };
  // Shifts of (1, 0.5) and one pixel of text width count as alike. Shifts of 3 pixels for a disc
  // and 5 for the text do not. The order of discs does not matter, but their marker flag, count,
  // state, text colour and screen size do.
  const Case cases[] = {
      {"the same reading", [](LocatorView&) {}, true},
      {"discs listed in the other order",
       [](LocatorView& v) { std::swap(v.discs[0], v.discs[1]); }, true},
      {"a disc a pixel off", [](LocatorView& v) { v.discs[1].centre += Eigen::Vector2d(1, 0.5); }, true},
      {"the text a pixel wider", [](LocatorView& v) { v.statusText->right += 1; }, true},
      {"a disc moved", [](LocatorView& v) { v.discs[1].centre += Eigen::Vector2d(3, 0); }, false},
      {"the marker where a pointer circle was", [](LocatorView& v) { v.discs[0].marker = true; }, false},
      {"a disc gone", [](LocatorView& v) { v.discs.pop_back(); }, false},
      {"another state", [](LocatorView& v) { v.state = LocatorScreenState::kAlert; }, false},
      {"the text red", [](LocatorView& v) { v.statusRed = true; }, false},
      {"the text gone", [](LocatorView& v) { v.statusText.reset(); }, false},
      {"the text moved", [](LocatorView& v) { v.statusText->top += 5; }, false},
      {"another screen size", [](LocatorView& v) { v.width = 1024; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocatorView other = Complete();
    c.change(other);
    // Both argument orders are checked, so ReadAlike must give the same answer either way for
    // every case.
    EXPECT_EQ(ReadAlike(Complete(), other), c.alike);
    EXPECT_EQ(ReadAlike(other, Complete()), c.alike);
  }
}

TEST(ReadAlike, AGrowingPieIsNoChange) {
  LocatorView before = Complete();
  before.state = LocatorScreenState::kLocating;
  before.statusText.reset();
  before.discs = {MakeDisc(160, 896, true, 0.1)};
  LocatorView after = before;
  // Only the pie's fraction grows, from 0.1 to 0.6; position, size and marker flag stay the same.
  after.discs[0].pieFraction = 0.6;
  EXPECT_TRUE(ReadAlike(before, after));
}

TEST(RestingView, RestsOnceTwoReadingsInARowAreWantedAndAlike) {
  using Vorn::Tools::RestingView;
  // The predicate decides which readings are wanted. Take returns true only for a wanted reading
  // that is alike to the wanted reading just before it.
  RestingView rest([](const LocatorView& v) { return v.state == LocatorScreenState::kMessage; });
  LocatorView moved = Complete();
  moved.discs[0].centre += Eigen::Vector2d(10, 0);
  LocatorView other = Complete();
  other.state = LocatorScreenState::kLocating;

  EXPECT_FALSE(rest.Take(Complete()));  // once: caught in a change, perhaps
  EXPECT_TRUE(rest.Pending());
  // moved lies 10 pixels from Complete's first disc, so this reading starts a new pair instead of
  // completing one.
  EXPECT_FALSE(rest.Take(moved));       // wanted, but not what came before
  EXPECT_TRUE(rest.Take(moved));
  // A reading that is not wanted in between starts the count again.
  EXPECT_FALSE(rest.Take(other));
  EXPECT_FALSE(rest.Pending());
  EXPECT_FALSE(rest.Take(moved));
  EXPECT_TRUE(rest.Take(moved));
}

}  // namespace
