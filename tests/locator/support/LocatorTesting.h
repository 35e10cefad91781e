#ifndef TESTS_LOCATOR_SUPPORT_LOCATORTESTING_H
#define TESTS_LOCATOR_SUPPORT_LOCATORTESTING_H

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

class QGraphicsEllipseItem;
class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QLabel;
class ScreenCalibration;

namespace locator_test {

// The window's scene items, found by their stacking order (the order in which
// the window adds them): status text, instructions, picture, pointer circles 0
// to 9, dwell pie. Null members when the stack is not as expected.
struct WindowItems {
  QGraphicsProxyWidget* status = nullptr;
  QGraphicsProxyWidget* instructions = nullptr;
  QGraphicsPixmapItem* picture = nullptr;
  std::array<QGraphicsEllipseItem*, 10> pointers{};
  QGraphicsEllipseItem* pie = nullptr;

  QLabel* StatusLabel() const;
  QLabel* InstructionsLabel() const;
};
WindowItems ItemsOf(const ScreenCalibration& window);

// Marks the window's controller as connected (service up, a device listed)
// and its configuration as loaded from the service, or not.
void SetConnected(ScreenCalibration& window, bool connected, bool loaded);

// The box around every pixel in `area` whose grey level is below `threshold`.
std::optional<QRect> DarkBox(const QImage& image, const QRect& area,
                             int threshold = 128);

// True when every pixel of `area` is within `tolerance` of white.
bool IsWhite(const QImage& image, const QRect& area, int tolerance = 6);

// Largest channel difference between two colours.
int ColourDistance(const QColor& a, const QColor& b);

// A directory for the screenshots of this build, created on demand.
QString ScreenshotDirectory(const QString& platform);

}  // namespace locator_test

#endif  // TESTS_LOCATOR_SUPPORT_LOCATORTESTING_H
