#ifndef CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H
#define CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H

#include <cstdint>

#include "client/Frame.h"
#include "client/internal/LinkController.h"

namespace Vorn {

// Reaches into a link controller where tests and benchmarks need to stand in
// for the service: the gesture mask that subscriptions would set and the
// history that the dispatcher would fill. Built only into test and benchmark
// programs (target client_testing).
//
// The local link controller lives for the whole process, so a test that
// changes it restores it (mask 0, empty history) before and after.
//
// Threads: each operation takes the lock the real writer would take.
class LinkControllerTestPeer {
 public:
  explicit LinkControllerTestPeer(LinkController& controller) : controller_(controller) {}

  void SetGestureMask(uint32_t mask);
  // Puts `frame` at index 0 of the history (the oldest drops out of a full
  // history), under the history lock.
  void PushHistoryFront(const Frame& frame);
  void ClearHistory();

 private:
  LinkController& controller_;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H
