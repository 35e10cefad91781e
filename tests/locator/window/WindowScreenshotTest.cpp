// What a person sees in each state, checked on the pixels. The same program
// runs on Qt's offscreen platform (800 x 600, the window rendered in process)
// and on a private Xvfb (1280 x 1024, the X server's screen grabbed). The
// shots are kept under <build>/screenshots/<platform>/.

#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsProxyWidget>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>
#include <cmath>
#include <memory>
#include <string>

#include "client/ControllerInternal.h"
#include "locator/ScreenCalibration.h"
#include "tests/locator/support/LocatorTesting.h"

namespace {

using locator_test::ColourDistance;
using locator_test::DarkBox;
using locator_test::ItemsOf;
using locator_test::SetConnected;

const ScreenLocation kSquareScreen = {0, 0, 0, 100, 0, 0, 0, 100, 0};

bool OnX11() { return QGuiApplication::platformName() == "xcb"; }

class WindowScreenshot : public testing::Test {
 protected:
  void Open(int mode) {
    window_ = std::make_unique<ScreenCalibration>(0, mode);
    window_->ShowWindow();
    window_->Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 10000));
    const QRect g = window_->geometry();
    width_ = g.width();
    height_ = g.height();
  }

  // The screen as it is now, saved under the given name. The window's queued
  // events are handled and its view painted at once; on X11 the paint and
  // the grab go through this process's one connection to the server, which
  // takes them in order, so the grab holds the paint.
  QImage Shot(const char* name) {
    QCoreApplication::processEvents();
    window_->View()->viewport()->repaint();
    QImage image;
    if (OnX11()) {
      image = window_->screen()->grabWindow(0).toImage();
    } else {
      image = window_->grab().toImage();
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const QString platform = QGuiApplication::platformName();
    image.save(locator_test::ScreenshotDirectory(platform) + "/" + name + ".png");
    return image;
  }

  // Pixel of a normalised screen point.
  QPoint PixelAt(double x, double y) const {
    return QPoint(static_cast<int>(std::floor(width_ * x)),
                  static_cast<int>(std::floor((1 - y) * height_)));
  }

  // The status text: two lines, centred 250 pixels above the middle.
  void ExpectStatusText(const QImage& image) {
    const int centreY = height_ / 2 - 250;
    const auto box = DarkBox(image, QRect(0, std::max(0, centreY - 60), width_, 120));
    ASSERT_TRUE(box.has_value()) << "no status text";
    EXPECT_NEAR(box->center().x(), width_ / 2.0, 3.0);
    EXPECT_NEAR(box->center().y(), centreY, 6.0);
    EXPECT_EQ(TextLines(image, *box), 2);
  }

  // Groups of consecutive rows holding dark pixels inside the box.
  static int TextLines(const QImage& image, const QRect& box) {
    int lines = 0;
    bool inLine = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      const bool dark = DarkBox(image, QRect(box.left(), y, box.width(), 1)).has_value();
      if (dark && !inLine) ++lines;
      inLine = dark;
    }
    return lines;
  }

  std::unique_ptr<ScreenCalibration> window_;
  int width_ = 0;
  int height_ = 0;
};

TEST_F(WindowScreenshot, WaitingShowsOnlyTheStatusText) {
  Open(LocateMode);
  const QImage image = Shot("waiting");
  ASSERT_EQ(image.size(), QSize(width_, height_));
  ExpectStatusText(image);
  // Nothing else on a white screen.
  const auto all = DarkBox(image, image.rect(), 250);
  ASSERT_TRUE(all.has_value());
  EXPECT_LT(all->bottom(), height_ / 2 - 180);
  EXPECT_EQ(image.pixelColor(width_ / 2, height_ / 2), QColor(Qt::white));
}

TEST_F(WindowScreenshot, ReadyShowsTheInstructionsAndThePicture) {
  Open(LocateMode);
  window_->DataReceivedSlot();
  const QImage image = Shot("ready");
  ExpectStatusText(image);

  // Title and five numbered lines, centred 100 pixels above the middle. On a
  // screen narrower than the text the lines are cut at both sides.
  const int instructionsY = height_ / 2 - 100;
  const auto block = DarkBox(image, QRect(0, instructionsY - 90, width_, 180));
  ASSERT_TRUE(block.has_value());
  EXPECT_NEAR(block->center().x(), width_ / 2.0, 3.0);
  EXPECT_NEAR(block->center().y(), instructionsY, 8.0);
  EXPECT_EQ(TextLines(image, *block), 6);

  // The picture: full size below the middle when it fits, else half size.
  QImage picture(":/images/screen_calib_instructions.png");
  ASSERT_FALSE(picture.isNull());
  const bool fits = picture.width() <= width_;
  const double scale = fits ? 1.0 : 0.5;
  const QPointF centre(width_ / 2.0, height_ / 2.0 + (fits ? 200 : 125));
  const QRectF expected(centre.x() - picture.width() * scale / 2,
                        centre.y() - picture.height() * scale / 2,
                        picture.width() * scale, picture.height() * scale);
  // Its drawing (everything not white) lands where the picture's own drawing
  // lies, scaled and moved.
  const auto source = DarkBox(picture, picture.rect(), 250);
  ASSERT_TRUE(source.has_value());
  const auto drawn = DarkBox(image, expected.toAlignedRect().adjusted(-4, -4, 4, 4), 250);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_NEAR(drawn->left(), expected.left() + source->left() * scale, 2.0);
  EXPECT_NEAR(drawn->right(), expected.left() + (source->right() + 1) * scale - 1, 2.0);
  EXPECT_NEAR(drawn->top(), expected.top() + source->top() * scale, 2.0);
  EXPECT_NEAR(drawn->bottom(), expected.top() + (source->bottom() + 1) * scale - 1, 2.0);
  // Red crosses over the left two panels, a green tick over the right one.
  const auto count = [&](const QRectF& area, bool red) {
    int n = 0;
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += red ? (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                 : (c.green() > 130 && c.red() < 90 && c.blue() < 120);
      }
    return n;
  };
  const double third = expected.width() / 3;
  for (int panel = 0; panel < 3; ++panel) {
    const QRectF area(expected.left() + panel * third, expected.top(), third,
                      expected.height());
    EXPECT_EQ(count(area, true) > 50, panel < 2) << "panel " << panel;
    EXPECT_EQ(count(area, false) > 50, panel == 2) << "panel " << panel;
  }
}

TEST_F(WindowScreenshot, LocatingShowsTheTargetMarkerAndTheDwellPie) {
  Open(LocateMode);
  window_->DataReceivedSlot();
  QTest::keyClick(window_->View(), Qt::Key_Space);
  const QPointF target = window_->Targets()[0];
  const QPoint centre = PixelAt(target.x(), target.y());

  QImage image = Shot("locating");
  // Grey 153 in the middle, darker towards the rim.
  EXPECT_LE(ColourDistance(image.pixelColor(centre), QColor(153, 153, 153)), 6);
  for (const QPoint offset : {QPoint(18, 0), QPoint(0, -18), QPoint(-18, 0)}) {
    const int grey = qGray(image.pixel(centre + offset));
    EXPECT_LT(grey, 120);
    EXPECT_GT(grey, 40);
  }
  // The marker is all there is: no status text, instructions or picture.
  const auto all = DarkBox(image, image.rect(), 250);
  ASSERT_TRUE(all.has_value());
  EXPECT_TRUE(QRect(centre - QPoint(27, 27), QSize(55, 55)).contains(*all))
      << "something besides the marker is drawn";

  // A quarter of the pie: green from 3 o'clock anticlockwise up to 12.
  window_->UpdateCalibCircleFilling(0.25);
  image = Shot("locating-pie");
  const QColor inside = image.pixelColor(centre + QPoint(9, -9));
  EXPECT_GT(inside.green(), 120);
  EXPECT_LT(inside.red(), 60);
  EXPECT_LT(inside.blue(), 60);
  const QColor outside = image.pixelColor(centre + QPoint(-9, 9));
  EXPECT_LE(std::abs(outside.red() - outside.green()), 8) << "grey marker below the pie";
  const QColor before = image.pixelColor(centre + QPoint(9, 9));
  EXPECT_LE(std::abs(before.red() - before.green()), 8) << "the pie turns anticlockwise";
}

TEST_F(WindowScreenshot, CompleteShowsTheWholeTextAndOneCirclePerPointer) {
  Open(LocateMode);
  window_->DataReceivedSlot();
  QTest::keyClick(window_->View(), Qt::Key_Space);
  window_->FinishLocating(kSquareScreen);
  struct Pointer { int id; double x; double y; QColor colour; };
  const Pointer pointers[] = {{0, 0.2, 0.3, QColor(153, 153, 153)},
                              {-4, 0.4, 0.2, QColor(255, 0, 0)},
                              {1, 0.6, 0.3, QColor(185, 255, 63)},
                              {2, 0.8, 0.2, QColor(63, 161, 255)}};
  window_->DataReceivedSlot();
  for (const Pointer& p : pointers) {
    window_->UpdateFingerDataSlot(2.0, p.id, static_cast<float>(p.x * 100),
                                  static_cast<float>(p.y * 100), 30.0f, 0.0f,
                                  0.0f, -1.0f, 0.0f, 0.0f, 0.0f);
  }
  const QImage image = Shot("complete");
  ExpectStatusText(image);
  const QLabel* label = ItemsOf(*window_).StatusLabel();
  EXPECT_GE(label->width(), label->sizeHint().width());
  if (width_ >= 1200) {
    // Wide enough for the longer line: neither line is cut.
    const auto box = DarkBox(image, QRect(0, 0, width_, height_ / 2 - 150));
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->left(), 0);
    EXPECT_LT(box->right(), width_ - 1);
  }
  for (const Pointer& p : pointers) {
    SCOPED_TRACE(testing::Message() << "id " << p.id);
    EXPECT_LE(ColourDistance(image.pixelColor(PixelAt(p.x, p.y)), p.colour), 6);
  }
  // No pie.
  const QPoint pie = PixelAt(window_->Targets()[0].x(), window_->Targets()[0].y());
  const QColor atPie = image.pixelColor(pie);
  EXPECT_FALSE(atPie.green() > 120 && atPie.red() < 60) << "the pie is still drawn";
}

TEST_F(WindowScreenshot, TestingDrawsCirclesOnlyForAStoredLocation) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "absent");
    Open(TestMode);
    // The host's configuration outlives the window: the first pass's value is
    // erased for the second.
    if (stored) {
      window_->Controller()->GetConfig().SetDoubleList("screen_calibration0",
                                                        kSquareScreen);
    } else {
      window_->Controller()->GetConfig().Erase("screen_calibration0");
    }
    SetConnected(*window_, true, true);
    window_->DataReceivedSlot();
    window_->DataReceivedSlot();
    window_->UpdateFingerDataSlot(3.0, 3, 50.0f, 40.0f, 25.0f, 0.0f, 0.0f, 1.0f,
                                  0.0f, 0.0f, 0.0f);
    const QImage image = Shot(stored ? "testing" : "testing-absent");
    ExpectStatusText(image);
    const QPoint at = PixelAt(0.5, 0.4);
    if (stored) {
      EXPECT_LE(ColourDistance(image.pixelColor(at), QColor(178, 63, 255)), 6);
    } else {
      const auto below = DarkBox(image, QRect(0, height_ / 2 - 150, width_, height_), 250);
      EXPECT_FALSE(below.has_value()) << "a circle without a location";
    }
    window_.reset();
  }
}

}  // namespace
