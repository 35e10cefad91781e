#ifndef RUNTIME_DISPATCHTHUNK_H
#define RUNTIME_DISPATCHTHUNK_H

// One deferred call held by a DispatchQueue. The queue owns it: it runs it at
// most once and deletes it afterwards, or deletes it unrun when the queue is
// aborted or destroyed.
class DispatchThunkBase {
 public:
  DispatchThunkBase() = default;
  DispatchThunkBase(const DispatchThunkBase&) = delete;
  DispatchThunkBase& operator=(const DispatchThunkBase&) = delete;
  virtual ~DispatchThunkBase() = default;

  virtual void operator()() = 0;
};

#endif  // RUNTIME_DISPATCHTHUNK_H
