#include "locator/ScreenCalibration.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPen>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "client/ConfigInternal.h"
#include "client/ControllerInternal.h"
#include "locator/ColorConversions.h"
#include "locator/ScreenCalibListener.h"
#include "locator/fit/ScreenFit.h"

namespace {

constexpr double kCircleSize = 50.0;
constexpr double kCircleRadius = kCircleSize / 2.0;
// Qt measures arcs in sixteenths of a degree: 5760 is a full circle.
constexpr double kFullCircleSpan = 5760.0;

// The host whose tracking service the locator talks to.
const char* const kLocalHost = "localhost";

// A fill ratio as a span angle, truncated towards zero. Values that do not fit
// an int (or are not numbers) are clamped rather than converted undefined.
int SpanAngle(double fillRatio) {
  const double span = fillRatio * kFullCircleSpan;
  if (std::isnan(span)) return 0;
  if (span >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (span <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(span);
}

bool IsFinite(const QPointF& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Sizes a label in a proxy to its text and centres the proxy on a point. A
// proxied label keeps its old size after a text change, so the size is set
// from the size hint after the style sheet has been applied.
void PlaceLabel(QLabel* label, QGraphicsProxyWidget* proxy,
                const QPointF& centre) {
  label->ensurePolished();
  proxy->resize(label->sizeHint());
  proxy->setPos(centre - proxy->boundingRect().center());
}

QRadialGradient CircleGradient(const QColor& centreColour) {
  QRadialGradient gradient(QPointF(kCircleRadius, kCircleRadius), kCircleSize);
  gradient.setColorAt(0, centreColour);
  gradient.setColorAt(1, Qt::black);
  return gradient;
}

}  // namespace

ScreenCalibration::ScreenCalibration(int screenIndex, int mode)
    : QWidget(nullptr, Qt::WindowFlags()),
      screenIndex_(screenIndex),
      mode_(static_cast<LocatorMode>(mode)) {
  BuildIdColors(kIdColorCount);

  if (mode_ == ResetMode) {
    // Reset mode shows nothing: it stores a location and exits.
    Start();
    return;
  }

  scene_ = new QGraphicsScene(this);
  view_ = new QGraphicsView(scene_, this);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without a frame, scene units are screen pixels.
  view_->setFrameShape(QFrame::NoFrame);
  view_->setBackgroundBrush(QBrush(Qt::white));
  scene_->setBackgroundBrush(QBrush(Qt::white));

  statusLabel_ = new QLabel;
  statusLabel_->setTextFormat(Qt::RichText);
  statusProxy_ = scene_->addWidget(statusLabel_);
  instructionsLabel_ = new QLabel;
  instructionsLabel_->setTextFormat(Qt::RichText);
  instructionsProxy_ = scene_->addWidget(instructionsLabel_);
  // Nothing to show until the instructions are set.
  instructionsProxy_->hide();

  picture_ = scene_->addPixmap(
      QPixmap(QStringLiteral(":/images/screen_calib_instructions.png")));
  picture_->hide();

  const QPen pointerPen(QBrush(QColor(0, 0, 0, 255)), 2.0, Qt::DotLine,
                        Qt::RoundCap);
  QRadialGradient gradient = CircleGradient(Qt::yellow);
  for (QGraphicsEllipseItem*& circle : pointerCircles_) {
    circle = scene_->addEllipse(0, 0, kCircleSize, kCircleSize, pointerPen,
                                QBrush(gradient));
    circle->setTransformOriginPoint(kCircleRadius, kCircleRadius);
    circle->hide();
  }

  gradient.setColorAt(0, Qt::green);
  QPen calibrationPen;
  calibrationPen.setBrush(QBrush(Qt::transparent));
  calibrationCircle_ = scene_->addEllipse(0, 0, kCircleSize, kCircleSize,
                                          calibrationPen, QBrush(gradient));
  calibrationCircle_->setTransformOriginPoint(kCircleRadius, kCircleRadius);
  calibrationCircle_->setSpanAngle(0);

  // Zero interval: fires whenever the event loop is idle, but only while a
  // pointer circle is shown (UpdateRotationTimer), so a window that waits
  // does not keep a core busy.
  rotationTimer_ = new QTimer(this);
  connect(rotationTimer_, &QTimer::timeout, this,
          &ScreenCalibration::UpdateCirclesRotation);

  dataGapTimer_ = new QTimer(this);
  dataGapTimer_->setSingleShot(true);
  dataGapTimer_->setInterval(kDataGapMs);
  connect(dataGapTimer_, &QTimer::timeout, this, &ScreenCalibration::ShowDataGap);

  calibrationCircle_->hide();
}

ScreenCalibration::~ScreenCalibration() = default;

void ScreenCalibration::BuildIdColors(int count) {
  redTable_.clear();
  greenTable_.clear();
  blueTable_.clear();
  redTable_.reserve(count);
  greenTable_.reserve(count);
  blueTable_.reserve(count);
  // Default-seeded, so the colours are the same on every run: consecutive ids
  // get hues about 72 degrees apart with up to 72 degrees of jitter.
  std::mt19937 generator;
  double base = 0.0;
  for (int k = 0; k < count; ++k) {
    const double jitter = generator() * (1.0 / 4294967296.0) * 0.2;
    double hue = base + jitter;
    if (hue > 1.0) hue -= 1.0;
    float r = 0, g = 0, b = 0;
    HsvToRgb(static_cast<float>(hue * 360.0), 0.75f, 1.0f, r, g, b);
    redTable_.push_back(r);
    greenTable_.push_back(g);
    blueTable_.push_back(b);
    base += 0.2;
    if (base > 1.0) base -= 1.0;
  }
}

std::array<float, 3> ScreenCalibration::ColorForId(int id) const {
  if (id < 0) return {1.0f, 0.0f, 0.0f};
  if (id == 0 || static_cast<size_t>(id) >= redTable_.size()) {
    return {0.6f, 0.6f, 0.6f};
  }
  return {redTable_[id], greenTable_[id], blueTable_[id]};
}

void ScreenCalibration::BuildTargets() {
  targets_.clear();
  static const double kSteps[] = {0.125, 0.375, 0.625, 0.875};
  for (double x : kSteps) {
    for (double y : kSteps) targets_.emplace_back(x, y);
  }
  // The C library's generator, never seeded here.
  for (int i = 1; i < static_cast<int>(targets_.size()); ++i) {
    std::swap(targets_[i], targets_[std::rand() % (i + 1)]);
  }
}

QPointF ScreenCalibration::ScenePoint(double x, double y) const {
  const double width = geometry_.width();
  const double height = geometry_.height();
  return QPointF(geometry_.left() + width * x,
                 geometry_.top() + (1.0 - y) * height);
}

void ScreenCalibration::UpdateCircleLocation(int idx, int fingerID, double x,
                                             double y) {
  if (idx < 0 || idx >= kPointerCircleCount) return;
  QGraphicsEllipseItem* circle = pointerCircles_[idx];
  if (circle == nullptr) return;
  const QPointF centre = ScenePoint(x, y);
  if (!IsFinite(centre)) {
    // No place on the screen: keep the circle out of sight.
    SetPointerCircleVisible(idx, false);
    return;
  }
  circle->setPos(centre - QPointF(kCircleRadius, kCircleRadius));
  const std::array<float, 3> colour = ColorForId(fingerID);
  const QColor centreColour(static_cast<int>(colour[0] * 255),
                            static_cast<int>(colour[1] * 255),
                            static_cast<int>(colour[2] * 255), 255);
  circle->setBrush(QBrush(CircleGradient(centreColour)));
}

void ScreenCalibration::UpdateCirclesRotation() {
  for (QGraphicsEllipseItem* circle : pointerCircles_) {
    if (circle != nullptr) circle->setRotation(circle->rotation() + 0.05);
  }
}

bool ScreenCalibration::CirclesTurning() const {
  return rotationTimer_ != nullptr && rotationTimer_->isActive();
}

void ScreenCalibration::SetPointerCircleVisible(int idx, bool visible) {
  pointerCircles_[idx]->setVisible(visible);
  UpdateRotationTimer();
}

void ScreenCalibration::UpdateRotationTimer() {
  if (rotationTimer_ == nullptr) return;  // reset mode has no scene
  const bool anyShown =
      std::any_of(pointerCircles_.begin(), pointerCircles_.end(),
                  [](const QGraphicsEllipseItem* c) { return c->isVisible(); });
  if (anyShown && !rotationTimer_->isActive()) {
    rotationTimer_->start();
  } else if (!anyShown && rotationTimer_->isActive()) {
    rotationTimer_->stop();
  }
}

void ScreenCalibration::UpdateCalibCircleLocation(double x, double y) {
  if (calibrationCircle_ == nullptr) return;
  const QPointF centre = ScenePoint(x, y);
  if (!IsFinite(centre)) return;
  calibrationCircle_->setPos(centre - QPointF(kCircleRadius, kCircleRadius));
}

void ScreenCalibration::UpdateCalibCircleFilling(double fillRatio) {
  if (calibrationCircle_ == nullptr) return;
  calibrationCircle_->setSpanAngle(SpanAngle(fillRatio));
}

void ScreenCalibration::ShowWindow() {
  if (mode_ == ResetMode) return;
  // An index that names no screen (negative, or beyond the last) means the
  // primary screen.
  QScreen* screen = QGuiApplication::screens().value(
      screenIndex_, QGuiApplication::primaryScreen());
  if (screen != nullptr) geometry_ = screen->geometry();

  // Create the native window now so that it can be put on the chosen screen
  // before it is shown; the explicit geometry covers the screen even when no
  // window manager honours the full-screen request.
  winId();
  if (screen != nullptr && windowHandle() != nullptr) {
    windowHandle()->setScreen(screen);
  }
  setGeometry(geometry_);
  scene_->setSceneRect(QRectF(geometry_.left(), geometry_.top(),
                              geometry_.width(), geometry_.height()));
  view_->resize(geometry_.width(), geometry_.height());
  view_->setSceneRect(scene_->sceneRect());
  showFullScreen();
  SetStatusText(tr("<center>Waiting for data...<br>(Press ESC to exit)</center>"),
                QStringLiteral("black"));
}

void ScreenCalibration::SetStatusText(const QString& text,
                                      const QString& colour) {
  // A newer status replaces what a gap in the frames would put back.
  gapShown_ = false;
  statusText_ = text;
  statusColour_ = colour;
  statusLabel_->setText(text);
  statusLabel_->setStyleSheet(
      QStringLiteral("QLabel { background-color: white; color: ") + colour +
      QStringLiteral("; font-size: 36px; }"));
  PlaceLabel(statusLabel_, statusProxy_,
             QPointF(geometry_.left() + geometry_.width() / 2,
                     geometry_.top() + geometry_.height() / 2 - 250));
}

void ScreenCalibration::ShowInstructions() {
  instructionsLabel_->setText(tr(
      "<center>Instructions</center><br>"
      "1) Point at the center of each circle for a few seconds. For best "
      "results use a wood pencil or chopstick.<br>"
      "2) The locator will switch points automatically. Press Space to "
      "manually switch points (not recommended).<br>"
      "3) You must keep the Vorn Controller in the same position after "
      "locating a screen for the location data to be correct.<br>"
      "4) Try to point from a distance of a few centimeters from the screen. "
      "Touching the screen is not necessary.<br>"
      "5) For best results point from different positions and directions "
      "throughout the field of view (see below)."));
  instructionsLabel_->setStyleSheet(QStringLiteral(
      "QLabel { background-color: white; color: black; font-size: 18px; }"));
  const int centreX = geometry_.left() + geometry_.width() / 2;
  const int middleY = geometry_.top() + geometry_.height() / 2;
  PlaceLabel(instructionsLabel_, instructionsProxy_,
             QPointF(centreX, middleY - 100));

  // With the transform origin at the picture's centre, its visual centre is
  // pos + centre of its unscaled bounds at any scale.
  const QRectF bounds = picture_->boundingRect();
  picture_->setTransformOriginPoint(bounds.center());
  if (bounds.width() > geometry_.width()) {
    picture_->setScale(0.5);
    picture_->setPos(QPointF(centreX, middleY + 125) - bounds.center());
  } else {
    picture_->setPos(QPointF(centreX, middleY + 200) - bounds.center());
  }
  instructionsProxy_->show();
  picture_->show();
}

void ScreenCalibration::Start() {
  if (!listener_) {
    listener_ = std::make_unique<ScreenCalibListener>();
    controller_ = std::make_unique<Vorn::ControllerInternal>(*listener_,
                                                             kLocalHost);
    // The listener emits on the client library's dispatcher thread, so these
    // automatic connections queue every call to the GUI thread.
    connect(listener_.get(), &ScreenCalibListener::UpdateData, this,
            &ScreenCalibration::UpdateFingerDataSlot);
    connect(listener_.get(), &ScreenCalibListener::DataReceived, this,
            &ScreenCalibration::DataReceivedSlot);
    connect(listener_.get(), &ScreenCalibListener::UpdateNoData, this,
            &ScreenCalibration::UpdateNoDataSlot);
  }
  BuildTargets();
}

bool ScreenCalibration::IsConnected() const {
  return controller_ != nullptr && controller_->IsConnected();
}

std::string ScreenCalibration::LocationKey() const {
  return "screen_calibration" + std::to_string(screenIndex_);
}

void ScreenCalibration::HidePointerCircles(int count) {
  const int last = std::min(count, kPointerCircleCount);
  for (int i = 0; i < last; ++i) pointerCircles_[i]->hide();
  UpdateRotationTimer();
}

void ScreenCalibration::ShowDataGap() {
  if (scene_ == nullptr || state_ == WaitingForData) return;
  // What the tool did meanwhile is unknown: as after a frame without
  // pointables, the dwell is broken and the pointer circles go.
  UpdateNoDataSlot();
  const QString text = statusText_;
  const QString colour = statusColour_;
  const bool visible = statusProxy_->isVisible();
  SetStatusText(tr("<center>Waiting for data...<br>(Press ESC to exit)</center>"),
                QStringLiteral("black"));
  statusProxy_->show();
  gapShown_ = true;
  gapState_ = state_;
  gapText_ = text;
  gapColour_ = colour;
  gapStatusVisible_ = visible;
}

void ScreenCalibration::EndDataGap() {
  if (!gapShown_) return;
  gapShown_ = false;
  if (state_ != gapState_) return;
  SetStatusText(gapText_, gapColour_);
  statusProxy_->setVisible(gapStatusVisible_);
}

void ScreenCalibration::DataReceivedSlot() {
  // Only frames from the service (through the listener) arm the watch for a
  // gap: a window driven by direct slot calls has no frame rate to lose.
  if (dataGapTimer_ != nullptr && listener_ != nullptr && sender() == listener_.get()) {
    EndDataGap();
    dataGapTimer_->start();
  }
  switch (mode_) {
    case ResetMode:
      // Frames can arrive before the configuration and the device list are
      // loaded; a save then would store nothing. Act once connected.
      if (IsConnected()) {
        const ScreenLocation value = screenIndex_ == 0
                                         ? DefaultScreenLocation()
                                         : ScreenLocation(9, 0.0);
        if (SaveLocation(value)) ExitLocator(0);
        std::cerr << "ScreenLocator: the location of screen " << screenIndex_
                  << " could not be stored: the tracking service did not "
                     "accept it\n";
        ExitLocator(1);
      }
      break;
    case LocateMode:
      switch (state_) {
        case WaitingForData:
          SetStatusText(tr("<center>Ready to begin...<br>(Press Space to "
                           "begin, or ESC to exit)</center>"),
                        QStringLiteral("black"));
          state_ = ReadyToBegin;
          ShowInstructions();
          shownCircleCount_ = 0;
          break;
        case LocateComplete:
          HidePointerCircles(shownCircleCount_);
          shownCircleCount_ = 0;
          break;
        default:
          shownCircleCount_ = 0;
          break;
      }
      break;
    case TestMode:
      if (state_ == WaitingForData) {
        // As in reset mode: the stored location can be read only once the
        // configuration is loaded.
        if (IsConnected()) {
          ReadStoredLocation();
          state_ = Testing;
        }
      } else if (state_ == Testing) {
        HidePointerCircles(shownCircleCount_);
        shownCircleCount_ = 0;
      }
      break;
    default:
      break;
  }
  dataCounter_ = std::min(dataCounter_ + 1, 20);
}

void ScreenCalibration::ReadStoredLocation() {
  const std::vector<double> stored =
      Vorn::ConfigInternal(controller_->GetConfig()).GetDoubleList(LocationKey());
  locationValid_ = false;
  if (stored.size() == 9) {
    location_ = stored;
    const double lengthSquared =
        stored[3] * stored[3] + stored[4] * stored[4] + stored[5] * stored[5];
    locationValid_ = lengthSquared > 0.0;
  }
  statusProxy_->show();
  if (locationValid_) {
    SetStatusText(tr("<center>Point at this screen to test its location "
                     "data.<br>(Press ESC to exit)</center>"),
                  QStringLiteral("black"));
  } else {
    SetStatusText(tr("<center>Location data does not exist for this "
                     "screen.<br>(Press ESC to exit)</center>"),
                  QStringLiteral("black"));
  }
}

void ScreenCalibration::SetCurrentPointable(const Eigen::Vector3d& tip,
                                            const Eigen::Vector3d& direction,
                                            const Eigen::Vector3d& velocity) {
  currentTip_ = tip;
  currentDirection_ = direction;
  currentVelocity_ = velocity;
}

void ScreenCalibration::UpdateFingerDataSlot(double time, int id, float fx,
                                             float fy, float fz, float dx,
                                             float dy, float dz, float vx,
                                             float vy, float vz) {
  const Eigen::Vector3d tip(fx, fy, fz);
  const Eigen::Vector3d direction(dx, dy, dz);
  const Eigen::Vector3d velocity(vx, vy, vz);
  switch (state_) {
    case Locating: {
      // Only the first pointable after DataReceivedSlot drives the dwell
      // detection; later ones of the same frame are ignored.
      if (shownCircleCount_ != 0) return;
      ++shownCircleCount_;
      // A pointable with a non-finite number still uses up its frame, but
      // must reach neither the current pointer nor the detector.
      if (!IsFinitePointer(tip, direction, velocity)) return;
      SetCurrentPointable(tip, direction, velocity);
      const DwellDetector::Step step =
          dwell_.Update(time, tip, direction, velocity, dataCounter_);
      switch (step.action) {
        case DwellDetector::Action::kSetSpan:
          calibrationCircle_->setSpanAngle(step.spanAngle);
          break;
        case DwellDetector::Action::kReset:
          calibrationCircle_->setSpanAngle(0);
          break;
        case DwellDetector::Action::kRecord:
          RecordCurrentPoint();
          break;
        case DwellDetector::Action::kNone:
        case DwellDetector::Action::kIgnored:
          break;
      }
      break;
    }
    case LocateComplete:
    case Testing:
      if (!IsFinitePointer(tip, direction, velocity)) return;
      SetCurrentPointable(tip, direction, velocity);
      dwell_.AddSpeed(time, velocity);
      if (locationValid_ && shownCircleCount_ < kPointerCircleCount) {
        SetPointerCircleVisible(shownCircleCount_, true);
        const QPointF point = PointerToScreen();
        // A ray that meets the screen nowhere leaves its circle hidden; it
        // still takes its place in the count.
        UpdateCircleLocation(shownCircleCount_, id, point.x(), point.y());
        ++shownCircleCount_;
      }
      break;
    default:
      break;
  }
}

void ScreenCalibration::UpdateNoDataSlot() {
  dataCounter_ = 0;
  // The dwell ends; its medians stay.
  dwell_.InterruptDwell();
  // Reset mode has no scene.
  if (calibrationCircle_ != nullptr) calibrationCircle_->setSpanAngle(0);
  if (state_ == LocateComplete || state_ == Testing) {
    HidePointerCircles(kPointerCircleCount);
  }
}

QPointF ScreenCalibration::PointerToScreen() const {
  const Eigen::Vector2d point =
      ::PointerToScreen(location_, currentTip_, currentDirection_);
  return QPointF(point.x(), point.y());
}

void ScreenCalibration::RecordCurrentPoint() {
  const std::optional<DwellDetector::Pointer> pointer =
      dwell_.TakePointer(currentTip_, currentDirection_);
  calibrationCircle_->setSpanAngle(0);
  if (!pointer) {
    // No usable direction: a sample without one could only spoil the fit.
    // The dwell starts over on the same target.
    return;
  }
  const QPointF target = targets_[targetIndex_];
  PointingSample sample;
  sample.tip = pointer->tip;
  sample.direction = pointer->direction;
  sample.targetX = target.x();
  sample.targetY = target.y();
  samples_.push_back(sample);

  ++targetIndex_;
  if (targetIndex_ == static_cast<int>(targets_.size())) {
    ComputeScreenLocation();
    calibrationCircle_->hide();
  } else {
    const QPointF next = targets_[targetIndex_];
    UpdateCircleLocation(0, 0, next.x(), next.y());
    UpdateCalibCircleLocation(next.x(), next.y());
  }
  calibrationCircle_->setSpanAngle(0);
  dwell_.AwaitMotion();
}

void ScreenCalibration::ComputeScreenLocation() {
  // Runs on the GUI thread: a few milliseconds, a tenth of a second or two in
  // the rare case of a minimiser run that uses all its passes.
  const ScreenFit fit = FitScreenLocation(samples_);
  if (fit.ok()) {
    FinishLocating(fit.location);
  } else {
    FailLocating();
  }
}

void ScreenCalibration::keyPressEvent(QKeyEvent* event) {
  event->accept();
  switch (event->key()) {
    case Qt::Key_Space:
      if (state_ == ReadyToBegin || state_ == LocateComplete) {
        BeginLocating();
      } else if (state_ == Locating &&
                 ManualSwitchAllowed(dataCounter_, currentTip_,
                                     currentDirection_)) {
        // Switching by hand: at most once per pointer.
        const Eigen::Vector3d tip = currentTip_;
        const Eigen::Vector3d direction = currentDirection_;
        RecordCurrentPoint();
        RememberManualSwitch(tip, direction);
      }
      break;
    case Qt::Key_Escape:
      ExitLocator(0);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // After a failed fit there is nothing to save.
      if (state_ == LocateComplete && locationValid_) {
        if (SaveLocation(location_)) ExitLocator(0);
        // Exiting now would lose the location: stay and say so.
        SetStatusText(tr("<center>Could not save the location.<br>(Press "
                         "Enter to retry, Space to re-run, or ESC to "
                         "exit)</center>"),
                      QStringLiteral("red"));
      }
      break;
    default:
      break;
  }
}

void ScreenCalibration::BeginLocating() {
  instructionsProxy_->hide();
  picture_->hide();
  state_ = Locating;
  statusProxy_->hide();
  calibrationCircle_->show();
  targetIndex_ = 0;
  dataCounter_ = 0;
  samples_.clear();
  location_ = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  currentTip_ = {0, 0, 0};
  currentDirection_ = {0, 0, 1};
  ResetDwell();
  // The speed window is kept; the first dwell needs motion first.
  dwell_.AwaitMotion();
  calibrationCircle_->setSpanAngle(0);
  shownCircleCount_ = 0;
  SetPointerCircleVisible(0, true);
  const QPointF target = targets_[targetIndex_];
  UpdateCircleLocation(0, 0, target.x(), target.y());
  UpdateCalibCircleLocation(target.x(), target.y());
}

void ScreenCalibration::ResetDwell() {
  dwell_.ResetDwell();
  calibrationCircle_->setSpanAngle(0);
}

void ScreenCalibration::FinishLocating(const ScreenLocation& location) {
  if (scene_ == nullptr) return;
  state_ = LocateComplete;
  location_ = location;
  statusProxy_->show();
  SetStatusText(tr("<center>Locator procedure complete. Save this "
                   "result?<br>(Press Space to re-run, ESC to exit, or Enter "
                   "to save and exit)</center>"),
                QStringLiteral("black"));
  locationValid_ = true;
  calibrationCircle_->hide();
}

void ScreenCalibration::FailLocating() {
  if (scene_ == nullptr) return;
  state_ = LocateComplete;
  locationValid_ = false;
  statusProxy_->show();
  SetStatusText(tr("<center>Locator procedure failed.<br>(Press Space to "
                   "re-run, or ESC to exit)</center>"),
                QStringLiteral("red"));
  calibrationCircle_->hide();
}

bool ScreenCalibration::SaveLocation(const ScreenLocation& location) {
  if (!IsConnected()) return false;
  Vorn::ConfigInternal config(controller_->GetConfig());
  const bool set = config.SetDoubleList(LocationKey(), location);
  const bool saved = config.Save();
  return set && saved;
}

void ScreenCalibration::ExitLocator(int status) {
  if (controller_) {
    if (listener_) controller_->RemoveListener(*listener_);
    controller_.reset();
  }
  listener_.reset();
  QCoreApplication::quit();
  std::exit(status);
}
