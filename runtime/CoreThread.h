#ifndef RUNTIME_CORETHREAD_H
#define RUNTIME_CORETHREAD_H

#include "runtime/ContextMember.h"
#include "runtime/DispatchQueue.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>

// A thread owned by a context, with a queue of deferred calls.
//
// Lifecycle: created (no operating-system thread) -> added to its context
// (CoreContext::Add, which must be done with that context current when the
// thread is constructed, so that the registry owns the thread it runs) ->
// launched when the context starts or at once when it already runs -> runs
// MainLoop on a detached thread with the context current -> stop requested
// (RequestStop, directly or through CoreContext::StopThreads or
// ShutdownAndWait) -> ended. A stop request is final: a thread launched again
// afterwards ends at once.
//
// An exception escaping MainLoop never leaves the thread: it is offered to the
// context's exception filters, printed when none handles it, and the context's
// start count is lowered by one. dispatch_aborted_exception ends it quietly.
//
// Locks: the state lock guards launched/completed and the start and stop
// wake-ups; the queue's lock is taken after it. Flags read across threads are
// atomic.
class CoreThread : public ContextMember, public DispatchQueue {
 public:
  // `name` may be null; it must outlive the thread.
  explicit CoreThread(const char* name = nullptr);
  ~CoreThread() override;

  // The main loop is running. Any thread.
  bool IsActive() const override;

  // The thread's work; runs on the thread. The default sets running and
  // dispatches queued calls until a stop is requested. Replacements should
  // return soon after StopRequested becomes true.
  virtual void MainLoop();

  // Asks the thread to stop: sets the stop request, wakes the thread where it
  // waits to start, and aborts its queue (pending calls are destroyed unrun).
  // Any thread.
  virtual void RequestStop();

  // Starts the operating-system thread (detached) unless it is already
  // launched. False when the thread's context is gone; true otherwise. Throws,
  // leaving the thread not launched, when the thread cannot be created.
  // Normally called by the context.
  bool Launch();

  // The thread's body (runs on the launched thread): makes the context
  // current, waits for the start, runs MainLoop unless a stop came first,
  // handles what escapes it, and marks the thread ended.
  void ThreadBody();

  // Waits until the context runs and no stop was requested (true), or until a
  // stop is requested or the context is gone (false). Interruptible.
  bool WaitForStart();

  // A stop was requested, the context is gone or the context's stop flag is set.
  bool StopRequested() const;

  // Sleeps for `milliseconds` (nothing for 0 or less). Interruptible.
  void SleepMilliseconds(int32_t milliseconds);

  // Naming operating-system threads is not done; kept as the hook for it.
  void ApplyThreadName();

 private:
  friend class CoreContext;

  // Waits (interruptibly) until the thread is no longer launched.
  void WaitUntilEnded();

  boost::mutex m_stateLock;
  boost::condition_variable m_stateCondition;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_launched{false};   // written under m_stateLock
  std::atomic<bool> m_completed{false};  // written under m_stateLock
  std::atomic<bool> m_running{false};
};

#endif  // RUNTIME_CORETHREAD_H
