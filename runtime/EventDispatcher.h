#ifndef RUNTIME_EVENTDISPATCHER_H
#define RUNTIME_EVENTDISPATCHER_H

// Something that runs deferred calls. Not owned through this interface, so it
// has no public destructor.
class EventDispatcher {
 public:
  // Whether the dispatcher's loop is running.
  virtual bool IsActive() const = 0;

  // Runs the oldest pending call, waiting for one when there is none.
  virtual void WaitAndDispatch() = 0;

  // Runs the oldest pending call when there is one; false when there is none.
  virtual bool TryDispatch() = 0;

 protected:
  ~EventDispatcher() = default;
};

#endif  // RUNTIME_EVENTDISPATCHER_H
