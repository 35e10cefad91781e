#ifndef CLIENT_DEVICELIST_H
#define CLIENT_DEVICELIST_H

#include "client/Device.h"
#include "client/ElementList.h"

namespace Vorn {

// The tracking devices connected to a host's service.
// Threads and lifetime: see ElementList.
class DeviceList : public ElementList<DeviceList, Device> {
 public:
  // An empty list.
  DeviceList();
  // A list of copies of the given implementation's elements.
  explicit DeviceList(const ListBaseImplementation<Device>& implementation);
  // The same, taking the elements over.
  explicit DeviceList(ListBaseImplementation<Device>&& implementation);
  ~DeviceList() override;

  // Appends copies of the other list's elements (see PointableList::Append).
  DeviceList& Append(const DeviceList& other);

 private:
  // A device list answers emptiness through IsEmpty only.
  using ElementList::Empty;
};

}  // namespace Vorn

#endif  // CLIENT_DEVICELIST_H
