/*
 * Each Device handle owns a private copy of a device implementation; the three measurements read
 * fields of its record, and BoundaryDistance passes the position on.
 */
#include "client/Device.h"

#include <memory>
#include <ostream>

#include "client/internal/DeviceImplementation.h"
#include "client/internal/InvalidObjects.h"

namespace Vorn {

static_assert(sizeof(Device) == sizeof(Interface), "handle classes add no data");

Device::Device() : Interface(InvalidDevice()) {}

// make_shared copies the implementation, so two handles built from the same implementation point
// at different copies and compare unequal.
Device::Device(const DeviceImplementation& implementation)
    : Interface(std::make_shared<DeviceImplementation>(implementation)) {}

Device::~Device() = default;

const DeviceImplementation* Device::Implementation() const {
  return static_cast<const DeviceImplementation*>(GetImplementation());
}

float Device::GetViewAngleX() const { return Implementation()->GetRecord().viewAngleX; }
float Device::GetViewAngleZ() const { return Implementation()->GetRecord().viewAngleZ; }
float Device::GetRange() const { return Implementation()->GetRecord().range; }

float Device::BoundaryDistance(const Vector3& position) const {
  return Implementation()->BoundaryDistance(position);
}

bool Device::IsValid() const { return Implementation()->IsValid(); }

// Validity alone picks the text; no record field appears in it.
std::string Device::ToString() const { return IsValid() ? "Connected Device" : "Invalid Device"; }

bool Device::operator==(const Device& other) const {
  // Requiring IsValid makes an invalid device unequal to every device, itself included.
  return GetImplementation() == other.GetImplementation() && IsValid();
}

bool Device::operator!=(const Device& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Device& device) { return out << device.ToString(); }

}  // namespace Vorn
