#ifndef RUNTIME_EVENTMANAGERBASE_H
#define RUNTIME_EVENTMANAGERBASE_H

#include <memory>

class EventReceiver;

// An object that delivers events to receivers. A context hands every receiver
// of itself and of its descendants to each manager it holds. The context calls
// these operations from whichever thread adds objects or destroys a context;
// receivers and managers are set up from one thread at a time.
class EventManagerBase {
 public:
  virtual ~EventManagerBase() = default;

  // Reserved; the runtime never calls it.
  virtual void SpareHook() {}

  // Called while a context that holds this manager is being destroyed, before
  // the context releases its registered objects.
  virtual void NotifyContextTeardown() = 0;

  virtual void AddReceiver(const std::shared_ptr<EventReceiver>& receiver) = 0;
  virtual void RemoveReceiver(const std::shared_ptr<EventReceiver>& receiver) = 0;
};

#endif  // RUNTIME_EVENTMANAGERBASE_H
