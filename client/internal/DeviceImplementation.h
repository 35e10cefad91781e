#ifndef CLIENT_INTERNAL_DEVICEIMPLEMENTATION_H
#define CLIENT_INTERNAL_DEVICEIMPLEMENTATION_H

#include "client/DeviceRecord.h"
#include "client/Interface.h"
#include "client/Vector3.h"
#include "client/Vector3d.h"

namespace Vorn {

// One tracking device: its record as the service reported it and whether it
// is a real device (the invalid device is not).
//
// The view region: device coordinates put the device at the origin with its
// view pyramid opening along +y, bounded by the side faces y = kX |x| and
// y = kZ |z| (kX = 1 / tan(view angle X / 2), likewise kZ) and cut by the
// range sphere about the record's centre. Only the sphere moves with the
// centre; the faces stay anchored at the origin.
//
// Threads: immutable after construction; any thread may read it.
class DeviceImplementation : public Interface::Implementation {
 public:
  // A valid device with a copy of `record`.
  explicit DeviceImplementation(const DeviceRecord& record);
  DeviceImplementation(const DeviceImplementation&) = default;
  DeviceImplementation& operator=(const DeviceImplementation&) = default;
  ~DeviceImplementation() override;

  // The process-wide invalid device: handle -1, a text of the one byte 0xFF,
  // zero numbers, kind 1, false flags, not valid. Made once, never freed.
  static const DeviceImplementation& Invalid();

  const DeviceRecord& GetRecord() const { return record_; }
  bool IsValid() const { return valid_; }

  // Distance from `point` to the nearest boundary of the view region: 0 for
  // the invalid device and for a point outside the range sphere.
  // Computed in double.
  float BoundaryDistance(const Vector3& point) const;
  // The nearest of three boundary points: the foot of the perpendicular on
  // the side face across x on the point's side, the same across z, and the
  // nearest point of the range sphere. The sphere wins only when strictly
  // nearer than both faces; between the faces, face X only when strictly
  // nearer, so ties go to face Z. At the centre the sphere offers no point.
  Vector3d NearestBoundaryPoint(const Vector3d& point) const;

 private:
  DeviceImplementation(const DeviceRecord& record, bool valid);

  DeviceRecord record_;
  bool valid_ = false;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_DEVICEIMPLEMENTATION_H
