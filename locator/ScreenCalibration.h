#ifndef LOCATOR_SCREENCALIBRATION_H
#define LOCATOR_SCREENCALIBRATION_H

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "locator/fit/DwellDetector.h"
#include "locator/fit/PointingSample.h"
#include "values/ScreenLocation.h"

class QGraphicsEllipseItem;
class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QKeyEvent;
class QLabel;
class QTimer;
class ScreenCalibListener;

namespace Vorn {
class ControllerInternal;
}

// What the launching program asks the locator to do.
enum LocatorMode : int { LocateMode = 0, ResetMode = 1, TestMode = 2 };

enum LocatorState : int {
  WaitingForData = 0,
  ReadyToBegin = 1,
  Locating = 2,
  LocateComplete = 3,
  Testing = 4
};

// The locator's only window: full screen on the screen being located. It shows
// the status text, the instructions, the target marker with its dwell pie and
// the pointer circles, walks the states of the procedure on frame data and
// keys, and stores the result as the configuration value "screen_calibration"
// followed by the screen index.
//
// Scene coordinates are desktop pixels: the scene rectangle is the window's
// geometry. A normalised screen point (x, y), x from the left and y from the
// bottom, maps to (left + W x, top + (1 - y) H).
//
// Threads: GUI thread only. Frame data arrives through the listener's signals,
// queued from the client library's dispatcher thread. Calls into the client
// library (connection state, configuration save, listener removal) are made
// from here and may block until the service answers.
//
// ExitLocator (Escape, a successful save, reset mode) ends the process.
class ScreenCalibration : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPointerCircleCount = 10;
  static constexpr int kIdColorCount = 200;
  // Without a frame for this long the window says it waits for data, until
  // the next frame arrives (the service stopped, or its link is being
  // rebuilt).
  static constexpr int kDataGapMs = 1500;

  // In ResetMode the window builds no scene and never shows; it connects at
  // once (Start) and acts on the first frame once the controller is connected.
  // Any mode other than the three stays in WaitingForData (Escape still exits).
  ScreenCalibration(int screenIndex, int mode);
  ~ScreenCalibration() override;

  // Enters LocateComplete with a fitted location: shows the completion text
  // and offers the location for saving; the dwell pie is hidden.
  void FinishLocating(const ScreenLocation& location);

  // The colour of a pointer with this id, channels in 0..1: red for a negative
  // id, grey 0.6 for id 0 and ids beyond the colour tables, otherwise the
  // table entry.
  std::array<float, 3> ColorForId(int id) const;

  // Read-only views of the state, for tests and diagnostics.
  LocatorState State() const { return state_; }
  int Mode() const { return mode_; }
  int ScreenIndex() const { return screenIndex_; }
  const std::vector<QPointF>& Targets() const { return targets_; }
  int TargetIndex() const { return targetIndex_; }
  const ScreenLocation& Location() const { return location_; }
  bool IsLocationValid() const { return locationValid_; }
  int DataCounter() const { return dataCounter_; }
  int ShownCircleCount() const { return shownCircleCount_; }
  // One per recorded target of the current pass, in recording order.
  const std::vector<PointingSample>& Samples() const { return samples_; }
  const DwellDetector& Dwell() const { return dwell_; }
  ScreenCalibListener* Listener() const { return listener_.get(); }
  Vorn::ControllerInternal* Controller() const { return controller_.get(); }
  QGraphicsView* View() const { return view_; }
  // True while the rotation timer runs: exactly while a pointer circle (the
  // target marker among them) is shown.
  bool CirclesTurning() const;
  // True while the window says it waits for data after a gap in the frames.
  bool ShowsDataGap() const { return gapShown_; }

 public slots:
  // Centres pointer circle idx on the normalised point (x, y) and fills it
  // with the colour of fingerID. A point that maps to no finite position
  // hides the circle.
  void UpdateCircleLocation(int idx, int fingerID, double x, double y);
  // Turns each pointer circle by 0.05 degree about its centre.
  void UpdateCirclesRotation();
  // Centres the dwell pie on the normalised point (x, y).
  void UpdateCalibCircleLocation(double x, double y);
  // Fills the dwell pie: 1.0 is a full circle.
  void UpdateCalibCircleFilling(double fillRatio);
  // Full screen on the chosen screen with the waiting text (not in ResetMode).
  void ShowWindow();
  // One pointable of a frame. While locating, the first pointable of each
  // frame drives the dwell detection; in LocateComplete and Testing each
  // pointable gets a pointer circle. A pointable with a non-finite number is
  // skipped (while locating it still uses up its frame).
  void UpdateFingerDataSlot(double time, int id, float fx, float fy, float fz,
                            float dx, float dy, float dz, float vx, float vy,
                            float vz);
  // A frame without pointables.
  void UpdateNoDataSlot();
  // Creates the listener and the controller (first call only) and reshuffles
  // the targets.
  void Start();
  // Once per frame, before that frame's pointables. Through the listener it
  // also ends a gap in the frames and restarts the watch for the next one.
  void DataReceivedSlot();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildIdColors(int count);
  void BuildTargets();
  void SetStatusText(const QString& text, const QString& colour);
  void ShowInstructions();
  void BeginLocating();
  void ResetDwell();
  // Stores a sample for the current target (the dwell's medians, else the
  // latest pointable), moves the marker on, and after the last target fits
  // the location.
  void RecordCurrentPoint();
  // Fits the location to the samples and enters LocateComplete, with the
  // location, or without one when the fit failed.
  void ComputeScreenLocation();
  // LocateComplete without a location: says that the procedure failed,
  // offers nothing for saving (Return and Enter do nothing) and draws no
  // pointer circles; Space re-runs, Escape exits.
  void FailLocating();
  void ReadStoredLocation();
  // Hides pointer circles 0 to count - 1. Every change of a pointer
  // circle's visibility goes through these two, which start or stop the
  // rotation timer to match.
  void HidePointerCircles(int count);
  void SetPointerCircleVisible(int idx, bool visible);
  void UpdateRotationTimer();
  // The frames stopped: handled as a frame without pointables, and the
  // waiting text replaces the status until the next frame, which puts back
  // what was shown unless the state changed meanwhile.
  void ShowDataGap();
  void EndDataGap();
  void SetCurrentPointable(const Eigen::Vector3d& tip,
                           const Eigen::Vector3d& direction,
                           const Eigen::Vector3d& velocity);
  QPointF ScenePoint(double x, double y) const;
  QPointF PointerToScreen() const;
  bool IsConnected() const;
  std::string LocationKey() const;
  // True only when connected and the service took the value.
  bool SaveLocation(const ScreenLocation& location);
  // Removes the listener, deletes the controller and the listener, quits the
  // event loop and ends the process with the status.
  [[noreturn]] void ExitLocator(int status);

  QGraphicsScene* scene_ = nullptr;
  QGraphicsView* view_ = nullptr;
  QRect geometry_;
  std::array<QGraphicsEllipseItem*, kPointerCircleCount> pointerCircles_{};
  QGraphicsEllipseItem* calibrationCircle_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QGraphicsProxyWidget* statusProxy_ = nullptr;
  QLabel* instructionsLabel_ = nullptr;
  QGraphicsProxyWidget* instructionsProxy_ = nullptr;
  QGraphicsPixmapItem* picture_ = nullptr;
  QTimer* rotationTimer_ = nullptr;
  QTimer* dataGapTimer_ = nullptr;

  std::vector<QPointF> targets_;
  int targetIndex_ = 0;

  std::unique_ptr<ScreenCalibListener> listener_;
  std::unique_ptr<Vorn::ControllerInternal> controller_;

  std::vector<PointingSample> samples_;

  Eigen::Vector3d currentTip_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d currentDirection_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d currentVelocity_ = Eigen::Vector3d::Zero();
  ScreenLocation location_;

  LocatorState state_ = WaitingForData;
  const int screenIndex_;
  const LocatorMode mode_;

  int dataCounter_ = 0;
  // The speed window, the six medians, the dwell start and the dwelling and
  // wait-for-motion flags, in fixed storage.
  DwellDetector dwell_;
  bool locationValid_ = false;

  std::vector<float> redTable_;
  std::vector<float> greenTable_;
  std::vector<float> blueTable_;

  int shownCircleCount_ = 0;

  // The status before a gap in the frames, put back when frames return.
  bool gapShown_ = false;
  LocatorState gapState_ = WaitingForData;
  QString statusText_;
  QString statusColour_;
  QString gapText_;
  QString gapColour_;
  bool gapStatusVisible_ = false;
};

#endif  // LOCATOR_SCREENCALIBRATION_H
