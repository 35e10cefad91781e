#ifndef RUNTIME_THREADSTATUSMAINTAINER_H
#define RUNTIME_THREADSTATUSMAINTAINER_H

#include <memory>

class CoreContext;
class CoreThread;
class OutstandingCountTracker;

// What a launched context thread runs: the thread's body, holding the
// thread's context (and so the thread object, which the context's registry
// owns) and the context's outstanding tracker for as long as the body runs.
// The shares are released when the body ends: the tracker first, then the
// context, which may be destroyed on this thread.
class ThreadStatusMaintainer {
 public:
  ThreadStatusMaintainer(CoreThread* thread, std::shared_ptr<CoreContext> context,
                         std::shared_ptr<OutstandingCountTracker> tracker);

  void operator()();

 private:
  CoreThread* m_thread;
  // Declared in this order so that destruction, too, releases the tracker first.
  std::shared_ptr<CoreContext> m_context;
  std::shared_ptr<OutstandingCountTracker> m_tracker;
};

#endif  // RUNTIME_THREADSTATUSMAINTAINER_H
