// The simulated user's reading of the locator's screen, on real pictures of
// the window: every state told apart, and the target marker found where the
// window centres it, with and without the dwell pie over it, on every screen
// of the platform (offscreen: one of 800 x 600; Xvfb: 1280 x 1024 and
// 1024 x 768).

#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>

#include "client/ControllerInternal.h"
#include "tests/locator/support/LocatorTesting.h"
#include "tests/tools/simulated_user/WindowOnScreen.h"
#include "tools/simulated_user/GroundTruthScreen.h"

namespace {

using simuser_test::WindowOnScreen;
using Vorn::Tools::LocatorScreenState;
using Vorn::Tools::LocatorView;
using Vorn::Tools::PixelFromNormalised;

auto InState(LocatorScreenState state) {
  return [state](const LocatorView& view) { return view.state == state; };
}

TEST(LocatorScreenReader, TellsEveryStateOfTheLocateModeApart) {
  for (int index = 0; index < QGuiApplication::screens().size(); ++index) {
    SCOPED_TRACE(testing::Message() << "screen " << index);
    WindowOnScreen screen(index, LocateMode);
    ScreenCalibration& window = screen.Window();
    LocatorView view = screen.WaitFor(InState(LocatorScreenState::kWaiting), "waiting");
    EXPECT_TRUE(view.discs.empty());

    window.DataReceivedSlot();
    screen.WaitFor(InState(LocatorScreenState::kReady), "ready");

    QTest::keyClick(window.View(), Qt::Key_Space);
    view = screen.WaitFor(InState(LocatorScreenState::kLocating), "locating");
    ASSERT_EQ(view.discs.size(), 1u);
    EXPECT_FALSE(view.statusText.has_value());

    // One pointer circle per pointable where it points, in its id's colour
    // (clear of the text: a circle touching it merges with it).
    window.FinishLocating({0, 0, 0, 100, 0, 0, 0, 100, 0});
    window.DataReceivedSlot();
    window.UpdateFingerDataSlot(2.0, 1, 30, 40, 20, 0, 0, -1, 0, 0, 0);
    window.UpdateFingerDataSlot(2.0, 2, 70, 20, 20, 0, 0, -1, 0, 0, 0);
    view = screen.WaitFor(
        [](const LocatorView& v) {
          return v.state == LocatorScreenState::kMessage && v.discs.size() == 2 &&
                 !v.discs[0].marker && !v.discs[1].marker;
        },
        "complete");
    EXPECT_FALSE(view.marker.has_value());
    // Each where its pointable points: (0.3, 0.4) and (0.7, 0.2) of the screen.
    for (const Eigen::Vector2d& normalised : {Eigen::Vector2d(0.3, 0.4), Eigen::Vector2d(0.7, 0.2)}) {
      const Eigen::Vector2d expected = PixelFromNormalised(normalised, screen.Width(), screen.Height());
      EXPECT_TRUE(std::any_of(view.discs.begin(), view.discs.end(),
                              [&](const Vorn::Tools::Disc& d) { return (d.centre - expected).norm() < 2; }))
          << "no circle at " << expected.transpose() << " in " << Vorn::Tools::Describe(view);
    }

    // Not connected: the save fails and the window says so in red.
    QTest::keyClick(window.View(), Qt::Key_Return);
    screen.WaitFor(InState(LocatorScreenState::kAlert), "not-saved");
  }
}

TEST(LocatorScreenReader, ReadsTheTestModeTextsAsMessages) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "location stored" : "no location");
    WindowOnScreen screen(0, TestMode);
    if (stored) {
      screen.Window().Controller()->GetConfig().SetDoubleList("screen_calibration0",
                                                              {0, 0, 0, 100, 0, 0, 0, 100, 0});
    }
    locator_test::SetConnected(screen.Window(), true, true);
    screen.Window().DataReceivedSlot();
    screen.WaitFor(InState(LocatorScreenState::kMessage), stored ? "testing" : "testing-absent");
  }
}

// The window moves the marker and the pie together to the next target, as
// it does after each recorded target.
TEST(LocatorScreenReader, FindsTheMarkerAtEveryTargetUnderAnyPie) {
  const double fills[] = {0.0, 0.05, 0.25, 0.5, 0.75, 0.95, 1.0, 1.4};
  for (int index = 0; index < QGuiApplication::screens().size(); ++index) {
    SCOPED_TRACE(testing::Message() << "screen " << index);
    WindowOnScreen screen(index, LocateMode);
    ScreenCalibration& window = screen.Window();
    window.DataReceivedSlot();
    QTest::keyClick(window.View(), Qt::Key_Space);
    int shot = 0;
    for (const QPointF& target : window.Targets()) {
      const double fill = fills[shot % std::size(fills)];
      SCOPED_TRACE(testing::Message() << "target " << target.x() << "," << target.y()
                                      << " pie " << fill);
      window.UpdateCircleLocation(0, 0, target.x(), target.y());
      window.UpdateCalibCircleLocation(target.x(), target.y());
      window.UpdateCalibCircleFilling(fill);
      const Eigen::Vector2d expected =
          PixelFromNormalised({target.x(), target.y()}, screen.Width(), screen.Height());
      const LocatorView view = screen.WaitFor(
          [&](const LocatorView& v) {
            return v.marker && (v.marker->centre - expected).norm() < 2 &&
                   std::abs(v.marker->pieFraction - std::min(fill, 1.0)) < 0.1;
          },
          shot == 3 ? QString("pie") : QString());
      ASSERT_TRUE(view.marker.has_value());
      EXPECT_EQ(view.state, LocatorScreenState::kLocating);
      EXPECT_NEAR(view.marker->centre.x(), expected.x(), 0.3);
      EXPECT_NEAR(view.marker->centre.y(), expected.y(), 0.3);
      EXPECT_NEAR(view.marker->diameter, 50, 3);
      EXPECT_NEAR(view.marker->pieFraction, std::min(fill, 1.0), 0.04);
      ++shot;
    }
  }
}

}  // namespace
