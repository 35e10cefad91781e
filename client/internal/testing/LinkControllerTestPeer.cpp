/*
 * Gives tests and benchmarks direct access to a LinkController's private members, each operation
 * standing in for one step of the service or a worker thread. State is changed in place on the
 * shared controller, under the same lock the real writer holds, so a test can interleave these
 * calls with running workers.
 */
#include "client/internal/testing/LinkControllerTestPeer.h"

#include <boost/thread/lock_guard.hpp>

namespace Vorn {

void LinkControllerTestPeer::SetGestureMask(uint32_t mask) {
  // Release order publishes what the test wrote before the mask to any reader that loads the mask
  // with acquire.
  controller_.gestureMask_.store(mask, std::memory_order_release);
}

void LinkControllerTestPeer::PushHistoryFront(const Frame& frame) {
  boost::lock_guard<boost::recursive_mutex> lock(controller_.historyMutex_);
  controller_.history_.push_front(frame);
}

void LinkControllerTestPeer::ClearHistory() {
  boost::lock_guard<boost::recursive_mutex> lock(controller_.historyMutex_);
  controller_.history_.clear();
}

void LinkControllerTestPeer::HandleMessage(Message::Message& message) { controller_.HandleMessage(message); }

bool LinkControllerTestPeer::UpdateDevices(const Message::DeviceList& devices) {
  boost::lock_guard<boost::recursive_mutex> lock(controller_.historyMutex_);
  return controller_.UpdateDevices(devices);
}

LinkControllerTestPeer::DeviceNotices LinkControllerTestPeer::TakeDeviceNotices() {
  boost::lock_guard<boost::recursive_mutex> lock(controller_.historyMutex_);
  DeviceNotices notices;
  // Each exchange reads and clears a notice in one step, so a notice raised meanwhile is not lost.
  notices.connect = controller_.connectNotice_.exchange(false);
  notices.disconnect = controller_.disconnectNotice_.exchange(false);
  notices.changed = controller_.devicesChanged_.exchange(false);
  return notices;
}

std::size_t LinkControllerTestPeer::AttachedCount() {
  // The attached set has its own lock, separate from the history lock.
  boost::lock_guard<boost::recursive_mutex> lock(controller_.controllerSetMutex_);
  return controller_.attached_.size();
}

void LinkControllerTestPeer::FailWorkerStart(int number) { controller_.failWorkerStart_.store(number); }

void LinkControllerTestPeer::ForceConfigLoaded(bool loaded) { controller_.configHandler_.SetLoaded(loaded); }

bool LinkControllerTestPeer::IsConfigLoaded() const { return controller_.configHandler_.IsLoaded(); }

int32_t LinkControllerTestPeer::KeepAliveCounter() const { return controller_.keepAliveCounter_.load(); }

}  // namespace Vorn
