#ifndef TESTS_TOOLS_SIMULATED_USER_WINDOWONSCREEN_H
#define TESTS_TOOLS_SIMULATED_USER_WINDOWONSCREEN_H

// The locator's window in this process, on one of the platform's screens, and
// what the simulated user sees of it: on Qt's offscreen platform the window's
// own rendering, on an X server a grab of the X screen, as the simulated user
// takes it. Shots are kept under <build>/screenshots/<platform>/.

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "locator/ScreenCalibration.h"
#include "tools/simulated_user/LocatorScreenReader.h"

namespace simuser_test {

bool OnX11();

class WindowOnScreen {
 public:
  // Shows the window on screen `index` in `mode` and waits until it is
  // exposed.
  WindowOnScreen(int index, int mode);
  ~WindowOnScreen();

  ScreenCalibration& Window() { return *window_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // What the user sees now.
  QImage Grab();
  // Grabs until the window rests in a view for which `wanted` holds: two
  // grabs in a row satisfy it and read alike (the X server shows a change a
  // little after the window made it, and may be caught half way through a
  // repaint). Fails the test after 60 s. Saves the last shot as `name` when
  // given.
  Vorn::Tools::LocatorView WaitFor(const std::function<bool(const Vorn::Tools::LocatorView&)>& wanted,
                                   const QString& name = QString());

  // The last shot grabbed.
  const QImage& Shot() const { return shot_; }

 private:
  int index_;
  std::unique_ptr<ScreenCalibration> window_;
  int width_ = 0;
  int height_ = 0;
  QImage shot_;
};

}  // namespace simuser_test

#endif  // TESTS_TOOLS_SIMULATED_USER_WINDOWONSCREEN_H
