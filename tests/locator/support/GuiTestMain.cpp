// main() for the locator's in-process GUI tests: one QApplication for the whole
// test program, on Qt's offscreen platform unless VORN_TEST_XVFB names the
// screens of a private X server (e.g. "1280x1024x24", or "1280x1024x24
// 1024x768x24" for two X screens), in which case the tests run on the xcb
// platform against that server.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "locator/LocatorApp.h"
#include "tests/locator/support/Spawn.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  }
  std::unique_ptr<locator_test::XvfbServer> xvfb;
  const QByteArray screens = qgetenv("VORN_TEST_XVFB");
  if (!screens.isEmpty() && !listing) {
    std::vector<std::string> list;
    for (const QByteArray& screen : screens.simplified().split(' ')) {
      list.push_back(screen.toStdString());
    }
    xvfb = std::make_unique<locator_test::XvfbServer>(list);
    if (!xvfb->Running()) {
      std::cerr << "could not start Xvfb for screens " << screens.toStdString() << "\n";
      return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb->Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Screen pixels must be device pixels for the geometry checks.
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");

  // Never destroyed, like the locator's own: Qt's platform plugins leave
  // objects behind when the application object goes away.
  static QApplication* const app = new QApplication(argc, argv);
  (void)app;
  RegisterLocatorResources();
  ::testing::InitGoogleTest(&argc, argv);
  // Exit paths run in a fresh copy of this program, not a fork of a process
  // that already has Qt's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
