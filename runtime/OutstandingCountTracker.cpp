/*
 * The tracker holds its context and, when destroyed, wakes waiters on the context's tracker
 * condition.
 */
#include "runtime/OutstandingCountTracker.h"

#include "runtime/CoreContext.h"

OutstandingCountTracker::OutstandingCountTracker(std::shared_ptr<CoreContext> context)
    : m_context(std::move(context)) {}

OutstandingCountTracker::~OutstandingCountTracker() {
  if (m_context) m_context->m_trackerCondition.notify_all();
}
