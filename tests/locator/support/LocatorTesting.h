#ifndef TESTS_LOCATOR_SUPPORT_LOCATORTESTING_H
#define TESTS_LOCATOR_SUPPORT_LOCATORTESTING_H

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>
#include <string>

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

// The tracking service of the in-process window tests: a stand-in on free
// ports that every window's controller connects to. It lists no device, so a
// window's controller is not connected (IsConnected false) until
// SetConnected says so; it publishes no frames. Started once per process
// (by the GUI test main); never stopped.
void StartTrackingService();

// Waits until the window's controller has its session with the service and
// its configuration loaded, then makes it connected (a device listed, which
// the window sees as IsConnected) or not, and its configuration loaded from
// the service or not (a save then reaches the service or is refused).
// Requires StartTrackingService. Fails the test when the session does not
// come within the deadline.
void SetConnected(ScreenCalibration& window, bool connected, bool loaded);

// For tests that run the locator without a service (in process, or as a
// program they spawn): the command port of every later session in this
// process, and of programs started with DeadServiceEnvironment(), is a
// loopback port that refuses connections. Call before the controller is
// made; idempotent.
void IsolateFromTrackingService();
// "VORN_SERVICE_COMMAND_PORT=<that port>", for a spawned program's
// environment.
std::string DeadServiceEnvironment();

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
