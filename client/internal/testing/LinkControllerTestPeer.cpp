#include "client/internal/testing/LinkControllerTestPeer.h"

#include <boost/thread/lock_guard.hpp>

namespace Vorn {

void LinkControllerTestPeer::SetGestureMask(uint32_t mask) {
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

}  // namespace Vorn
