/*
 * Reads the raw record fields of the implementation a Device already holds. Construction copies
 * the Device handle, so the record that GetRecord returns stays valid while this handle or a copy
 * lives.
 */
#include "client/DeviceInternal.h"

#include "client/internal/DeviceImplementation.h"

namespace Vorn {

static_assert(sizeof(DeviceInternal) == sizeof(Interface), "handle classes add no data");

DeviceInternal::DeviceInternal(const Device& device) : Device(device) {}

DeviceInternal::~DeviceInternal() = default;

int64_t DeviceInternal::GetHandle() const { return Implementation()->GetRecord().handle; }
int32_t DeviceInternal::GetKind() const { return Implementation()->GetRecord().kind; }
bool DeviceInternal::GetFlagA() const { return Implementation()->GetRecord().flagA; }
bool DeviceInternal::GetFlagB() const { return Implementation()->GetRecord().flagB; }
const DeviceRecord& DeviceInternal::GetRecord() const { return Implementation()->GetRecord(); }

}  // namespace Vorn
