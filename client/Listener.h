#ifndef CLIENT_LISTENER_H
#define CLIENT_LISTENER_H

namespace Vorn {

class Controller;

// The callback interface an application implements to hear from a controller.
// Every callback has an empty default body and receives the controller
// concerned.
//
// Threads:
// - OnAttached and OnDetached run on the thread that adds or removes the
//   listener, or that attaches or detaches its controller (its construction
//   and destruction); so do the OnConnected (and, for a ListenerInternal,
//   OnServiceConnected) that AddListener delivers when the connection is
//   already up.
// - OnFrame, OnFocusGained, OnFocusLost, OnConnected and OnDisconnected run
//   on the client library's dispatcher thread, never on the application's
//   GUI thread; OnDisconnected may also come from the thread that noticed the
//   loss of the service (the library's receiver or heartbeat thread).
// - Most callbacks run while the library holds the lock of its set of
//   attached controllers. From a callback, do not add or remove listeners,
//   make or destroy a controller, or wait for a thread (such as the GUI
//   thread) that may be doing one of these: it deadlocks. Reading frames,
//   the configuration and the connection state is fine.
// - A callback must not block for long: later frames wait for it.
// Exceptions thrown by a callback are caught and dropped by the library,
// except OnAttached called from Controller::AddListener, which passes to the
// caller.
class Listener {
 public:
  Listener() = default;
  virtual ~Listener();

  // The listener was added to an attached controller, or its controller
  // attached.
  virtual void OnAttached(const Controller& controller);
  // The connection to a device became usable: the service link is up and the
  // service lists a device.
  virtual void OnConnected(const Controller& controller);
  // The device connection was lost.
  virtual void OnDisconnected(const Controller& controller);
  // The listener was removed from an attached controller, or its controller
  // detached.
  virtual void OnDetached(const Controller& controller);
  // New frames are in the history; the newest is Controller::GetFrame(0). At
  // most one call per dispatcher pass however many frames arrived, the last
  // callback of the pass.
  virtual void OnFrame(const Controller& controller);
  // The application gained the focus (or, in background mode, frames are no
  // longer held back).
  virtual void OnFocusGained(const Controller& controller);
  // The application lost the focus (or, in background mode, frames are held
  // back).
  virtual void OnFocusLost(const Controller& controller);
};

}  // namespace Vorn

#endif  // CLIENT_LISTENER_H
