#ifndef CLIENT_LISTENERINTERNAL_H
#define CLIENT_LISTENERINTERNAL_H

#include "client/Listener.h"

namespace Vorn {

struct LogRecord;

// A listener that also hears about the service itself. The library finds
// these four callbacks by a run-time type test on each listener, so a plain
// Listener never receives them. Every callback has an empty default body.
//
// Threads: as Listener. OnServiceConnected and OnServiceDisconnected run on
// the thread whose request made or lost the session (the library's task,
// receiver or heartbeat thread), or on the thread that adds the listener
// while the service is connected; OnDevicesChanged and OnLogRecord run on the
// dispatcher thread.
class ListenerInternal : public Listener {
 public:
  ListenerInternal() = default;
  ~ListenerInternal() override;

  // The session with the tracking service was made.
  virtual void OnServiceConnected(const Controller& controller);
  // The session with the tracking service was lost.
  virtual void OnServiceDisconnected(const Controller& controller);
  // A listed device changed (Controller::GetDevices tells how).
  virtual void OnDevicesChanged(const Controller& controller);
  // A log message of the service, once per message, oldest first. The record
  // is valid only during the call.
  virtual void OnLogRecord(const Controller& controller, const LogRecord& record);
};

}  // namespace Vorn

#endif  // CLIENT_LISTENERINTERNAL_H
