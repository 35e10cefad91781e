// Draws the locator's instructions picture: three panels, each a screen seen
// edge-on from above with four target marks, four pencils aimed at the marks
// and the tracking device below them. Left: the pencils fan out from one spot
// (wrong). Middle: they stand parallel (wrong). Right: they come from different
// positions at different angles (right).
//
// Usage: instructions-picture <output.png>
// The picture holds no text, so it does not depend on the fonts installed.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 1156;
constexpr int kHeight = 413;
constexpr double kPanelWidth = kWidth / 3.0;
constexpr double kScreenTop = 40.0;
constexpr double kScreenBottom = 52.0;
constexpr double kPencilLength = 170.0;

const QColor kScreenColour(48, 48, 48);
const QColor kMarkColour(170, 170, 170);
const QColor kPencilBody(242, 194, 0);
const QColor kPencilEdge(120, 90, 0);
const QColor kWood(232, 200, 160);
const QColor kGraphite(40, 40, 40);
const QColor kBand(150, 150, 150);
const QColor kDevice(10, 10, 10);
const QColor kWrong(220, 30, 30);
const QColor kRight(30, 170, 60);

// The x of mark i (0..3) in the panel that starts at left.
double MarkX(double left, int i) { return left + kPanelWidth * (0.2 + 0.2 * i); }

// A pencil whose graphite point touches tip, its body running back along
// -direction (a unit vector) for length pixels.
void DrawPencil(QPainter& painter, QPointF tip, QPointF direction,
                double length) {
  const QPointF normal(-direction.y(), direction.x());
  const double halfWidth = 6.0;
  const QPointF coneBase = tip - direction * 24.0;
  const QPointF tail = tip - direction * length;
  const QPointF bandStart = tail + direction * 14.0;

  painter.setPen(QPen(kPencilEdge, 1.5));
  painter.setBrush(kPencilBody);
  painter.drawPolygon(QPolygonF({coneBase + normal * halfWidth,
                                 bandStart + normal * halfWidth,
                                 bandStart - normal * halfWidth,
                                 coneBase - normal * halfWidth}));
  painter.setBrush(kBand);
  painter.drawPolygon(QPolygonF({bandStart + normal * halfWidth,
                                 tail + normal * halfWidth,
                                 tail - normal * halfWidth,
                                 bandStart - normal * halfWidth}));
  painter.setBrush(kWood);
  painter.drawPolygon(QPolygonF({coneBase + normal * halfWidth, tip,
                                 coneBase - normal * halfWidth}));
  const QPointF leadBase = tip - direction * 8.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGraphite);
  painter.drawPolygon(QPolygonF({leadBase + normal * (halfWidth / 3.0), tip,
                                 leadBase - normal * (halfWidth / 3.0)}));
}

QPointF Unit(QPointF v) {
  const double length = std::hypot(v.x(), v.y());
  return v / length;
}

void DrawScreenAndDevice(QPainter& painter, double left) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kScreenColour);
  painter.drawRect(QRectF(left + 30, kScreenTop, kPanelWidth - 60,
                          kScreenBottom - kScreenTop));
  painter.setBrush(kMarkColour);
  for (int i = 0; i < 4; ++i) {
    painter.drawEllipse(QPointF(MarkX(left, i), (kScreenTop + kScreenBottom) / 2),
                        5.0, 5.0);
  }
  painter.setBrush(kDevice);
  painter.drawRoundedRect(
      QRectF(left + kPanelWidth / 2 - 32, 318, 64, 16), 4, 4);
}

void DrawVerdict(QPainter& painter, double left, bool right) {
  const QPointF centre(left + kPanelWidth - 70, 330);
  QPen pen(right ? kRight : kWrong, 13.0, Qt::SolidLine, Qt::RoundCap,
           Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (right) {
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-28, 0));
    tick.lineTo(centre + QPointF(-8, 22));
    tick.lineTo(centre + QPointF(30, -30));
    painter.drawPath(tick);
  } else {
    painter.drawLine(centre + QPointF(-28, -28), centre + QPointF(28, 28));
    painter.drawLine(centre + QPointF(-28, 28), centre + QPointF(28, -28));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: instructions-picture <output.png>\n", stderr);
    return 2;
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);

  for (int panel = 0; panel < 3; ++panel) {
    const double left = panel * kPanelWidth;
    DrawScreenAndDevice(painter, left);
    for (int i = 0; i < 4; ++i) {
      const QPointF tip(MarkX(left, i), kScreenBottom + 1);
      if (panel == 0) {
        // Every pencil on a line through one spot above the device.
        const QPointF spot(left + kPanelWidth / 2, 300);
        DrawPencil(painter, tip, Unit(tip - spot), kPencilLength);
      } else if (panel == 1) {
        DrawPencil(painter, tip, QPointF(0, -1), kPencilLength);
      } else {
        // Each pencil held from its own place at its own angle.
        static const std::array<double, 4> kAngles = {-22.0, 20.0, -30.0, 15.0};
        static const std::array<double, 4> kLengths = {170.0, 140.0, 190.0, 150.0};
        const double a = qDegreesToRadians(kAngles[i]);
        DrawPencil(painter, tip, QPointF(std::sin(a), -std::cos(a)), kLengths[i]);
      }
    }
    DrawVerdict(painter, left, panel == 2);
  }
  painter.end();

  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "instructions-picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
