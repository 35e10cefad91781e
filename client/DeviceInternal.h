#ifndef CLIENT_DEVICEINTERNAL_H
#define CLIENT_DEVICEINTERNAL_H

#include <cstdint>

#include "client/Device.h"
#include "client/DeviceRecord.h"

namespace Vorn {

// A Device seen through the library's internal view: the raw fields of its
// record. Shares the other handle's implementation and adds no data.
//
// Threads: immutable; any thread may read it.
class DeviceInternal : public Device {
 public:
  explicit DeviceInternal(const Device& device);
  ~DeviceInternal() override;

  int64_t GetHandle() const;
  int32_t GetKind() const;
  bool GetFlagA() const;
  bool GetFlagB() const;
  // The whole record: the only way to its text, centre, vectors B and C and
  // flag C. Valid as long as this handle (or a copy) lives.
  const DeviceRecord& GetRecord() const;
};

}  // namespace Vorn

#endif  // CLIENT_DEVICEINTERNAL_H
