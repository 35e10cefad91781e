/*
 * Functor that a launched context thread runs: it calls the thread's ThreadBody and, only after
 * that returns, drops its share of the tracker and then its share of the context.
 */
#include "runtime/ThreadStatusMaintainer.h"

#include "runtime/CoreContext.h"
#include "runtime/CoreThread.h"
#include "runtime/OutstandingCountTracker.h"

ThreadStatusMaintainer::ThreadStatusMaintainer(CoreThread* thread, std::shared_ptr<CoreContext> context,
                                               std::shared_ptr<OutstandingCountTracker> tracker)
    : m_thread(thread), m_context(std::move(context)), m_tracker(std::move(tracker)) {}

void ThreadStatusMaintainer::operator()() {
  m_thread->ThreadBody();
  m_tracker.reset();
  m_context.reset();
}
