#ifndef CLIENT_DEVICE_H
#define CLIENT_DEVICE_H

#include <iosfwd>
#include <string>

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class DeviceImplementation;

// One tracking device connected to the service, as the controller lists it.
// Its view region is a pyramid with its apex at the device, opening along +y,
// cut by a range sphere; BoundaryDistance tells how deep inside a point lies.
//
// Every device handle made from an implementation owns a private copy of it:
// two handles made separately are never equal; copies of one handle are.
//
// Never fails: the invalid device answers 0 to every measurement and false to
// IsValid.
//
// Threads: immutable; any thread may read it.
class Device : public Interface {
 public:
  // A copy of the invalid device.
  Device();
  // A handle owning a copy of `implementation`.
  explicit Device(const DeviceImplementation& implementation);
  ~Device() override;

  // Opening angles of the view pyramid across x and across z, radians.
  float GetViewAngleX() const;
  float GetViewAngleZ() const;
  // Radius of the range sphere, millimetres.
  float GetRange() const;
  // Distance (millimetres) from `position` to the nearest boundary of the view
  // region: a side face or the range sphere. 0 outside the range sphere. A
  // point inside the sphere but outside the pyramid gets its distance to the
  // nearest face all the same.
  float BoundaryDistance(const Vector3& position) const;

  bool IsValid() const;
  // "Connected Device", or "Invalid Device".
  std::string ToString() const;

  // Equal when both read the same implementation and it is valid.
  bool operator==(const Device& other) const;
  bool operator!=(const Device& other) const;

 protected:
  const DeviceImplementation* Implementation() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const Device& device);

}  // namespace Vorn

#endif  // CLIENT_DEVICE_H
