// The whole locate procedure of the simulated user against the locator's
// real window in this process, with the window's slots standing in for the
// frame listener:
// - in frame time: frames of the pencil at 100 per second of frame time, a
//   look at a picture of the window every tenth of a second of it, keys
//   clicked on the window; on each screen of the platform, with and without
//   noise;
// - on an X server in real time: the user session as the program runs it,
//   grabbing the X screen and pressing keys through xdotool, frames from a
//   timer.
// The window is not connected, so Return ends in the red "not saved" text,
// and the location it fitted is judged against the ground truth.

#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <cmath>
#include <iostream>
#include <tuple>

#include "tests/tools/simulated_user/WindowOnScreen.h"
#include "tools/simulated_user/FitQuality.h"
#include "tools/simulated_user/SimulatedUser.h"
#include "tools/simulated_user/UserSession.h"
#include "tools/simulated_user/XdotoolKeyboard.h"

namespace {

using simuser_test::OnX11;
using simuser_test::WindowOnScreen;
using Vorn::Tools::FitQuality;
using Vorn::Tools::GroundTruthScreen;
using Vorn::Tools::Key;
using Vorn::Tools::LocatorScreenState;
using Vorn::Tools::LocatorView;
using Vorn::Tools::PointerPose;
using Vorn::Tools::PointerScript;
using Vorn::Tools::SimulatedUser;

Qt::Key QtKey(Key key) {
  switch (key) {
    case Key::kSpace: return Qt::Key_Space;
    case Key::kReturn: return Qt::Key_Return;
    case Key::kEscape: return Qt::Key_Escape;
  }
  return Qt::Key_unknown;
}

// One frame with the pencil's pose, as the listener delivers it.
void Frame(ScreenCalibration& window, double time, const PointerPose& pose) {
  window.DataReceivedSlot();
  window.UpdateFingerDataSlot(time, 1, float(pose.tip.x), float(pose.tip.y), float(pose.tip.z),
                              float(pose.direction.x), float(pose.direction.y),
                              float(pose.direction.z), float(pose.velocity.x),
                              float(pose.velocity.y), float(pose.velocity.z));
}

// Every recorded sample's ray meets the true screen at the sample's own
// target (within `tolerance`, normalised); the fitted location is judged.
FitQuality CheckOutcome(ScreenCalibration& window, const GroundTruthScreen& truth, double tolerance) {
  EXPECT_EQ(window.State(), LocateComplete);
  EXPECT_TRUE(window.IsLocationValid());
  const std::vector<PointingSample>& samples = window.Samples();
  EXPECT_EQ(samples.size(), 16u);
  for (size_t i = 0; i < samples.size(); ++i) {
    const Eigen::Vector2d hit = truth.Hit(samples[i].tip, samples[i].direction);
    EXPECT_LT((hit - Eigen::Vector2d(samples[i].targetX, samples[i].targetY)).norm(), tolerance)
        << "sample " << i << " does not aim at its target";
  }
  const FitQuality quality = JudgeLocation(window.Location(), truth);
  std::cout << "fitted " << window.geometry().width() << "x" << window.geometry().height()
            << ": corner error " << quality.cornerErrorMm << " mm, pointing error median "
            << quality.pointingErrorMedianMm << " mm, max " << quality.pointingErrorMaxMm << " mm\n";
  return quality;
}

class LocateInFrameTime : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(LocateInFrameTime, TheUserLocatesTheScreenOnRealPicturesOfTheWindow) {
  const auto [index, noisy] = GetParam();
  if (index >= QGuiApplication::screens().size()) GTEST_SKIP() << "no screen " << index;
  WindowOnScreen screen(index, LocateMode);
  ScreenCalibration& window = screen.Window();
  const GroundTruthScreen truth = GroundTruthScreen::Typical(screen.Width(), screen.Height());
  SimulatedUser::Options options;
  if (noisy) {
    options.aimNoiseDegrees = 0.5;
    options.positionNoiseMm = 1.0;
  }
  SimulatedUser user(truth, options);
  PointerScript script;
  double scriptStart = 0;
  bool alerted = false;
  constexpr double kFrame = 0.01;
  int frame = 0;
  for (; frame < 30000 && !alerted; ++frame) {
    const double now = frame * kFrame;
    Frame(window, now, script.At(now - scriptStart));
    if (frame % 10 != 0) continue;
    const LocatorView view = Vorn::Tools::ReadLocatorScreen(screen.Grab());
    alerted = user.Finished() && view.state == LocatorScreenState::kAlert;
    const SimulatedUser::Actions actions = user.Observe(view, now);
    if (actions.pointer) {
      script = *actions.pointer;
      scriptStart = now;
    }
    if (actions.key) QTest::keyClick(window.View(), QtKey(*actions.key));
  }
  ASSERT_TRUE(alerted) << "the procedure did not end in " << frame * kFrame
                       << " s of frame time; the window is in state " << window.State()
                       << " after " << window.Samples().size() << " targets";
  EXPECT_EQ(user.TargetsVisited(), 16);
  // About two seconds of frame time a target.
  EXPECT_LT(frame * kFrame, 16 * 3.0);
  const FitQuality quality = CheckOutcome(window, truth, noisy ? 0.02 : 2e-4);
  if (noisy) {
    EXPECT_LT(quality.pointingErrorMedianMm, 4.0);
  } else {
    EXPECT_LT(quality.cornerErrorMm, 2.0);
    EXPECT_LT(quality.pointingErrorMaxMm, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, LocateInFrameTime,
                         testing::Combine(testing::Values(0, 1), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return "screen" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Noisy" : "Exact");
                         });

// As the program runs it: grabs of the X screen, keys through the X server
// to the window that has the focus, and the pencil's frames arriving in real
// time. On the second X screen when there is one.
TEST(LocateInRealTime, TheUserSessionLocatesTheScreenThroughTheXServer) {
  if (!OnX11()) GTEST_SKIP() << "needs an X server";
  const int index = QGuiApplication::screens().size() - 1;
  WindowOnScreen screen(index, LocateMode);
  ScreenCalibration& window = screen.Window();
  const GroundTruthScreen truth = GroundTruthScreen::Typical(screen.Width(), screen.Height());

  PointerScript script;
  double scriptStart = Vorn::Tools::SteadySeconds();
  const Vorn::Tools::XdotoolKeyboard keyboard;
  Vorn::Tools::UserSession session(
      Vorn::Tools::LocatorScreen(index), SimulatedUser(truth, {}),
      [&](PointerScript next) {
        script = std::move(next);
        scriptStart = Vorn::Tools::SteadySeconds();
      },
      [&](Key key) { return keyboard.Press(key); });

  QTimer frames, looks;
  QObject::connect(&frames, &QTimer::timeout, [&]() {
    const double now = Vorn::Tools::SteadySeconds();
    Frame(window, now, script.At(now - scriptStart));
  });
  QObject::connect(&looks, &QTimer::timeout, [&]() { session.Look(Vorn::Tools::SteadySeconds()); });
  frames.start(10);
  looks.start(100);
  const bool done = QTest::qWaitFor(
      [&]() { return session.User().Finished() && session.View().state == LocatorScreenState::kAlert; },
      180000);
  frames.stop();
  looks.stop();
  ASSERT_TRUE(done) << "the procedure did not end; the window is in state " << window.State()
                    << " after " << window.Samples().size() << " targets";
  EXPECT_EQ(session.FailedKeys(), 0) << "xdotool failed";
  const FitQuality quality = CheckOutcome(window, truth, 2e-4);
  EXPECT_LT(quality.cornerErrorMm, 2.0);
}

}  // namespace
