#ifndef CLIENT_LISTENER_H
#define CLIENT_LISTENER_H

namespace Vorn {

class Controller;

// The callback interface an application implements to hear from a controller.
// Every callback has an empty default body and receives the controller
// concerned.
//
// Threads: OnAttached and OnDetached run on the thread that adds or removes the
// listener (or attaches or detaches its controller); OnFrame and, in general,
// the connection and focus callbacks run on the client library's dispatcher
// thread, never on the application's GUI thread. A callback must not block for
// long: later frames wait for it. Exceptions thrown by a callback are caught
// and dropped by the library, except OnAttached called from
// Controller::AddListener, which passes to the caller.
class Listener {
 public:
  Listener() = default;
  virtual ~Listener();

  // The listener was added to an attached controller, or its controller
  // attached.
  virtual void OnAttached(const Controller& controller);
  // The connection to a device became usable.
  virtual void OnConnected(const Controller& controller);
  // The device connection was lost.
  virtual void OnDisconnected(const Controller& controller);
  // The listener was removed from an attached controller, or its controller
  // detached.
  virtual void OnDetached(const Controller& controller);
  // New frames are in the history; the newest is Controller::GetFrame(0).
  virtual void OnFrame(const Controller& controller);
  virtual void OnFocusGained(const Controller& controller);
  virtual void OnFocusLost(const Controller& controller);
};

}  // namespace Vorn

#endif  // CLIENT_LISTENER_H
