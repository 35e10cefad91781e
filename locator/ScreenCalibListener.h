#ifndef LOCATOR_SCREENCALIBLISTENER_H
#define LOCATOR_SCREENCALIBLISTENER_H

#include <QObject>

#include "client/Listener.h"

// Turns the client library's frame callbacks into Qt signals for the locator
// window. It is created on the GUI thread with no Qt parent, and its callbacks
// run on the library's dispatcher thread, so every connection to the window's
// slots is queued: the slots run later on the GUI thread, in emission order.
//
// Per frame it emits DataReceived first, then either UpdateNoData or one
// UpdateData per pointable in list order (fingers before tools). OnFrame runs
// on the dispatcher thread while the library holds its controller-set lock: it
// only reads handles and emits, takes no lock of its own and never blocks.
class ScreenCalibListener : public QObject, public Vorn::Listener {
  Q_OBJECT

 public:
  ScreenCalibListener();
  ~ScreenCalibListener() override;

  void OnAttached(const Vorn::Controller& controller) override;
  void OnConnected(const Vorn::Controller& controller) override;
  // Emits the newest frame's signals. Every UpdateData carries the timestamp
  // of the frame its pointables came from, even when a newer frame enters the
  // history while the list is read.
  void OnFrame(const Vorn::Controller& controller) override;

 signals:
  // One pointable of the newest frame: frame time in seconds, pointable id,
  // tip position, direction and velocity in device millimetres (per second).
  void UpdateData(double time, int id, float fx, float fy, float fz, float dx,
                  float dy, float dz, float vx, float vy, float vz);
  // The newest frame has no pointables.
  void UpdateNoData();
  // A frame arrived; emitted before that frame's other signals.
  void DataReceived();
};

#endif  // LOCATOR_SCREENCALIBLISTENER_H
