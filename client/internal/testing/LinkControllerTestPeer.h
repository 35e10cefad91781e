#ifndef CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H
#define CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H

#include <cstdint>

#include "DataStructures/Vorn.pb.h"
#include "client/Frame.h"
#include "client/internal/LinkController.h"

namespace Vorn {

// Reaches into a link controller where tests and benchmarks need to stand in
// for the service or drive one step of a worker: the gesture mask that
// subscriptions would set, the history that the dispatcher would fill, one
// received message, the device merge, a worker that fails to start, and the
// connection state a window test wants to see. Built only into test and
// benchmark programs (target client_testing).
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

  // What the receiver thread does with one received message (it may leave
  // the message changed: a frame is moved out of it).
  void HandleMessage(Message::Message& message);
  // The device merge of a device event, under the history lock; its result.
  bool UpdateDevices(const Message::DeviceList& devices);
  // The device notices pending for the dispatcher, taken (cleared) as the
  // dispatcher takes them.
  struct DeviceNotices {
    bool connect = false;
    bool disconnect = false;
    bool changed = false;
  };
  DeviceNotices TakeDeviceNotices();
  // How many controllers are attached.
  std::size_t AttachedCount();
  // The next start fails to start worker `number` (1 task, 2 receiver, 3
  // dispatcher) as if the system refused a thread; 0 for none.
  void FailWorkerStart(int number);
  // Overrides whether the configuration counts as loaded from the service
  // (a save is refused while it does not). Holds until the next connection
  // change.
  void ForceConfigLoaded(bool loaded);
  bool IsConfigLoaded() const;
  // Frame events since the last keep-alive (the receiver's counter); it
  // falls back to 0 once a keep-alive has been answered.
  int32_t KeepAliveCounter() const;

 private:
  LinkController& controller_;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_TESTING_LINKCONTROLLERTESTPEER_H
