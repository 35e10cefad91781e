#include "tests/locator/support/LocatorTesting.h"

#include <QDir>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <algorithm>
#include <cstdlib>

#include "client/ControllerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "locator/ScreenCalibration.h"

namespace locator_test {

QLabel* WindowItems::StatusLabel() const {
  return status != nullptr ? qobject_cast<QLabel*>(status->widget()) : nullptr;
}

QLabel* WindowItems::InstructionsLabel() const {
  return instructions != nullptr ? qobject_cast<QLabel*>(instructions->widget())
                                 : nullptr;
}

WindowItems ItemsOf(const ScreenCalibration& window) {
  WindowItems items;
  if (window.View() == nullptr || window.View()->scene() == nullptr) return items;
  const QList<QGraphicsItem*> stack =
      window.View()->scene()->items(Qt::AscendingOrder);
  if (stack.size() != 14) return items;
  items.status = qgraphicsitem_cast<QGraphicsProxyWidget*>(stack[0]);
  items.instructions = qgraphicsitem_cast<QGraphicsProxyWidget*>(stack[1]);
  items.picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(stack[2]);
  for (int i = 0; i < 10; ++i) {
    items.pointers[i] = qgraphicsitem_cast<QGraphicsEllipseItem*>(stack[3 + i]);
  }
  items.pie = qgraphicsitem_cast<QGraphicsEllipseItem*>(stack[13]);
  return items;
}

void SetConnected(ScreenCalibration& window, bool connected, bool loaded) {
  Vorn::ControllerInternal* controller = window.Controller();
  auto* implementation =
      static_cast<Vorn::ControllerImplementation*>(controller->GetImplementation());
  implementation->SetConnected(connected);
  implementation->SetConfigLoaded(loaded);
}

std::optional<QRect> DarkBox(const QImage& image, const QRect& area,
                             int threshold) {
  const QRect bounded = area.intersected(image.rect());
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (qGray(image.pixel(x, y)) < threshold) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return std::nullopt;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool IsWhite(const QImage& image, const QRect& area, int tolerance) {
  const QRect bounded = area.intersected(image.rect());
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (ColourDistance(image.pixelColor(x, y), Qt::white) > tolerance) {
        return false;
      }
    }
  }
  return true;
}

int ColourDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

QString ScreenshotDirectory(const QString& platform) {
  const QString path =
      QStringLiteral(VORN_BINARY_DIR "/screenshots/") + platform;
  QDir().mkpath(path);
  return path;
}

}  // namespace locator_test
