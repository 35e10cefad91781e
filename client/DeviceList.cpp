/*
 * Defines DeviceList's constructors and Append on top of ElementList, whose members are
 * instantiated here for DeviceList and Device.
 */
#include "client/DeviceList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<DeviceList, Device>;

DeviceList::DeviceList() = default;

DeviceList::DeviceList(const ListBaseImplementation<Device>& implementation) : ElementList(implementation) {}

DeviceList::DeviceList(ListBaseImplementation<Device>&& implementation) : ElementList(std::move(implementation)) {}

DeviceList::~DeviceList() = default;

// Returns this list so appends can chain.
DeviceList& DeviceList::Append(const DeviceList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
