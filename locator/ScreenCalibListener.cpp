#include "locator/ScreenCalibListener.h"

#include "client/Controller.h"
#include "client/Frame.h"
#include "client/Pointable.h"
#include "client/PointableList.h"

ScreenCalibListener::ScreenCalibListener() = default;

ScreenCalibListener::~ScreenCalibListener() = default;

void ScreenCalibListener::OnAttached(const Vorn::Controller&) {}

void ScreenCalibListener::OnConnected(const Vorn::Controller&) {}

void ScreenCalibListener::OnFrame(const Vorn::Controller& controller) {
  emit DataReceived();
  const Vorn::Frame frame = controller.GetFrame(0);
  const Vorn::PointableList pointables = frame.GetPointables();
  if (pointables.IsEmpty()) {
    emit UpdateNoData();
    return;
  }
  // The time is read from the frame that holds these pointables: asking the
  // controller for frame 0 again could return a newer frame that arrived
  // meanwhile and pair its time with this frame's pointables.
  const double seconds = static_cast<double>(frame.GetTimestamp()) * 1e-6;
  for (int32_t i = 0; i < pointables.GetCount(); ++i) {
    const Vorn::Pointable pointable = pointables.GetAt(i);
    const Vorn::Vector3 f = pointable.GetPosition();
    const Vorn::Vector3 d = pointable.GetDirection();
    const Vorn::Vector3 v = pointable.GetVelocity();
    emit UpdateData(seconds, pointable.GetId(), f.x, f.y, f.z, d.x, d.y, d.z,
                    v.x, v.y, v.z);
  }
}
