// The whole program as a user starts it: the launcher hands over the screen
// index and the run mode, the locator opens full screen on a real (virtual) X
// server, and Escape ends it. Screens are grabbed from the X server; the shots
// are kept under <build>/screenshots/e2e/.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/locator/support/LocatorTesting.h"
#include "tests/locator/support/Spawn.h"

namespace {

using locator_test::DarkBox;
using locator_test::RunCommand;
using locator_test::SpawnedProcess;
using locator_test::XvfbServer;
using std::chrono::milliseconds;
using std::chrono::seconds;

class LauncherOnX11 : public testing::Test {
 protected:
  void StartServer(const std::vector<std::string>& screens) {
    server_ = std::make_unique<XvfbServer>(screens);
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
  }

  std::vector<std::string> Environment() const {
    // No tracking service: the locator waits for data whatever runs on the
    // service's usual port.
    return {"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb",
            "TMPDIR=" + temp_.path().toStdString(),
            locator_test::DeadServiceEnvironment()};
  }

  // The environment of an X client that works on X screen `screen`.
  std::vector<std::string> ScreenEnvironment(int screen) const {
    std::vector<std::string> env = Environment();
    env[0] = "DISPLAY=" + server_->Display() + "." + std::to_string(screen);
    return env;
  }

  void Launch(int index, int mode) {
    locator_ = std::make_unique<SpawnedProcess>(
        std::vector<std::string>{LOCATOR_LAUNCH, "--index", std::to_string(index),
                                 "--mode", std::to_string(mode), "--",
                                 SCREEN_LOCATOR},
        Environment());
    ASSERT_TRUE(locator_->Started());
  }

  // The root window of X screen `screen`, saved under `name` when given.
  QImage Shot(int screen, const char* name = nullptr) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("shot.png").toStdString();
    const auto result = RunCommand({"import", "-silent", "-window", "root", file},
                                   ScreenEnvironment(screen), seconds(30));
    EXPECT_EQ(result.first, 0) << "import failed";
    QImage image(QString::fromStdString(file));
    image = image.convertToFormat(QImage::Format_RGB32);
    if (name != nullptr) {
      image.save(locator_test::ScreenshotDirectory("e2e") + "/" + name + ".png");
    }
    return image;
  }

  // Grabs screen `screen` until the window rests in a picture for which
  // `ready` holds: two grabs in a row for which it holds and that are the
  // same to the pixel (a grab alone may catch the window mapped but not yet
  // full-screen, or a repaint half taken). Fails after 60 s.
  QImage WaitForScreen(int screen, const std::function<bool(const QImage&)>& ready) {
    const auto end = std::chrono::steady_clock::now() + seconds(60);
    QImage image, previous;
    do {
      image = Shot(screen);
      if (ready(image)) {
        if (image == previous) return image;
        previous = image;
        continue;  // look again at once
      }
      previous = QImage();
      std::this_thread::sleep_for(milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the screen never rested in the wanted picture";
    return image;
  }

  // Presses Escape over the window (the X server gives the keyboard to the
  // window under the pointer) and expects the launcher to end with status 0.
  void PressEscapeAndExpectExit(int screen, int x, int y) {
    const auto result = RunCommand({"xdotool", "mousemove", std::to_string(x),
                                    std::to_string(y), "key", "Escape"},
                                   ScreenEnvironment(screen), seconds(30));
    ASSERT_EQ(result.first, 0) << "xdotool failed";
    const std::optional<int> status = locator_->Wait(seconds(30));
    ASSERT_TRUE(status.has_value()) << "the locator did not exit on Escape";
    EXPECT_EQ(*status, 0);
  }

  static bool ShowsWaitingText(const QImage& image) {
    const int w = image.width(), h = image.height();
    const auto box = DarkBox(image, QRect(0, h / 2 - 310, w, 120));
    return box.has_value() && image.pixelColor(w / 2, h / 2) == QColor(Qt::white);
  }

  static void ExpectWaitingScreen(const QImage& image) {
    const int w = image.width(), h = image.height();
    const auto box = DarkBox(image, QRect(0, std::max(0, h / 2 - 310), w, 120));
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->center().x(), w / 2.0, 3.0);
    EXPECT_NEAR(box->center().y(), h / 2.0 - 250, 6.0);
    // Nothing else: the rest of the screen is white.
    EXPECT_TRUE(locator_test::IsWhite(image, QRect(0, h / 2 - 180, w, h / 2 + 180)));
    EXPECT_TRUE(locator_test::IsWhite(image, QRect(0, 0, w, std::max(0, h / 2 - 320))));
  }

  QTemporaryDir temp_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<SpawnedProcess> locator_;
};

TEST_F(LauncherOnX11, OpensFullScreenWithTheWaitingTextAndExitsOnEscape) {
  StartServer({"1280x1024x24"});
  Launch(0, 0);
  const QImage image = WaitForScreen(0, ShowsWaitingText);
  Shot(0, "waiting-1280x1024");
  ASSERT_EQ(image.size(), QSize(1280, 1024));
  ExpectWaitingScreen(image);
  PressEscapeAndExpectExit(0, 640, 512);
}

TEST_F(LauncherOnX11, OpensOnTheScreenItIsGiven) {
  StartServer({"800x600x24", "1024x768x24"});
  Launch(1, 0);
  const QImage image = WaitForScreen(1, ShowsWaitingText);
  Shot(1, "two-screens-screen1");
  ASSERT_EQ(image.size(), QSize(1024, 768));
  ExpectWaitingScreen(image);
  // Screen 0 keeps its black root window.
  const QImage other = Shot(0, "two-screens-screen0");
  for (const QPoint at : {QPoint(400, 300), QPoint(400, 50), QPoint(10, 590)}) {
    EXPECT_EQ(other.pixelColor(at), QColor(Qt::black));
  }
  PressEscapeAndExpectExit(1, 512, 384);
}

TEST_F(LauncherOnX11, ResetModeShowsNoWindow) {
  StartServer({"1024x768x24"});
  const QImage before = Shot(0);
  Launch(0, 1);
  // Reset mode waits for the tracking service without showing anything.
  std::this_thread::sleep_for(seconds(2));
  EXPECT_FALSE(locator_->Wait(milliseconds(0)).has_value())
      << "reset mode ended without a service to store the location";
  const QImage after = Shot(0, "reset-mode");
  EXPECT_EQ(after, before);
}

}  // namespace
