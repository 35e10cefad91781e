/*
 * Wraps a ScreenCalibration window shown on one screen so that simulated-user tests can look at
 * it. The constructor shows and starts the window, waits for it to be exposed and records its
 * size. Grab captures what is visible and keeps it as the last shot. WaitFor grabs and reads the
 * image until the reading settles on a wanted view or a deadline passes. The recorded size names
 * the saved screenshots, so it is the geometry right after exposure.
 */
#include "tests/tools/simulated_user/WindowOnScreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>
#include <chrono>

#include "tests/locator/support/LocatorTesting.h"
#include "tools/simulated_user/UserSession.h"

namespace simuser_test {

// Qt names its X11 backend "xcb"; on any other platform Grab renders the window itself.
bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

WindowOnScreen::WindowOnScreen(int index, int mode)
    : index_(index), window_(std::make_unique<ScreenCalibration>(index, mode)) {
  window_->ShowWindow();
  window_->Start();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 20000)) << "the window was never shown";
  width_ = window_->geometry().width();
  height_ = window_->geometry().height();
}

WindowOnScreen::~WindowOnScreen() = default;

QImage WindowOnScreen::Grab() {
  QCoreApplication::processEvents();
  if (OnX11()) {
    // Window id 0 is the whole X screen, so anything covering the window also shows in the shot.
    shot_ = Vorn::Tools::LocatorScreen(index_)->grabWindow(0).toImage();
  } else {
    shot_ = window_->grab().toImage();
  }
  return shot_;
}

Vorn::Tools::LocatorView WindowOnScreen::WaitFor(
    const std::function<bool(const Vorn::Tools::LocatorView&)>& wanted, const QString& name) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Take is fed every grab in order and decides when the reading has come to rest.
  Vorn::Tools::RestingView rest(wanted);
  Vorn::Tools::LocatorView view;
  bool seen = false;
  do {
    view = Vorn::Tools::ReadLocatorScreen(Grab());
    seen = rest.Take(view);
    // The X server shows what the window drew a moment later; the window
    // draws only from its event loop.
    if (!seen) QTest::qWait(20);
  } while (!seen && std::chrono::steady_clock::now() < end);
  // The file name carries the platform and the size recorded at construction.
  if (!name.isEmpty()) {
    shot_.save(locator_test::ScreenshotDirectory(QGuiApplication::platformName()) + "/simuser-" +
               name + "-" + QString::number(width_) + "x" + QString::number(height_) + ".png");
  }
  EXPECT_TRUE(seen) << "the screen never rested in what was expected; it reads as "
                    << Vorn::Tools::Describe(view);
  return view;
}

}  // namespace simuser_test
