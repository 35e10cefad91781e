/*
 * Drives a context-owned thread: Launch marks it launched under the state lock and starts a
 * detached boost::thread on a ThreadStatusMaintainer, and ThreadBody waits in WaitForStart, runs
 * MainLoop until StopRequested, then clears launched. RequestStop and WaitUntilEnded meet
 * ThreadBody through the same state lock and condition.
 */
#include "runtime/CoreThread.h"

#include "runtime/CoreContext.h"
#include "runtime/OutstandingCountTracker.h"
#include "runtime/ThreadStatusMaintainer.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/thread.hpp>

CoreThread::CoreThread(const char* name) : ContextMember(name) {}

CoreThread::~CoreThread() = default;

bool CoreThread::IsActive() const { return m_running; }

bool CoreThread::Launch() {
  std::shared_ptr<CoreContext> context = LockContext();
  if (!context) return false;
  {
    boost::lock_guard<boost::mutex> guard(m_stateLock);
    if (m_launched) {
      // It may be waiting for the context's start, which has just come.
      m_stateCondition.notify_all();
      return true;
    }
    // Marked before the thread exists, so a concurrent Launch returns early rather than starting a
    // second one.
    m_launched = true;
    m_completed = false;
    m_stateCondition.notify_all();
  }
  try {
    ThreadStatusMaintainer body(this, context, context->AcquireOutstandingTracker());
    boost::thread thread(body);
    thread.detach();
  } catch (...) {
    // Rolled back so WaitUntilEnded does not wait on a thread that never started, and a later
    // Launch can retry.
    boost::lock_guard<boost::mutex> guard(m_stateLock);
    m_launched = false;
    m_stateCondition.notify_all();
    throw;
  }
  return true;
}

void CoreThread::ThreadBody() {
  std::shared_ptr<CoreContext> context = LockContext();
  std::shared_ptr<CoreContext> previous = CoreContext::MakeCurrent(context);
  if (GetName()) ApplyThreadName();
  try {
    // A stop that comes before the start skips MainLoop.
    if (WaitForStart()) MainLoop();
  } catch (const dispatch_aborted_exception&) {
    // The queue was aborted by a stop request: a normal end.
  } catch (...) {
    try {
      if (context) context->FilterException();
    } catch (...) {
      PrintUnhandledException();
    }
    // Lowers the start count by one; at zero, every thread of the context is asked to stop.
    if (context) context->StopThreads();
  }
  // Cleared before launched, so IsActive is already false when WaitUntilEnded returns.
  m_running = false;
  CoreContext::RestoreCurrent(previous);
  // The last context share may go here, outside the state lock taken next.
  context.reset();

  boost::lock_guard<boost::mutex> guard(m_stateLock);
  m_completed = true;
  m_launched = false;
  m_stateCondition.notify_all();
}

bool CoreThread::WaitForStart() {
  auto mayStart = [this] {
    std::shared_ptr<CoreContext> context = LockContext();
    return context && !context->m_stopFlag && !m_stopRequested;
  };
  auto mustEnd = [this] { return m_stopRequested || !LockContext(); };
  // Launch and RequestStop notify this condition; both predicates are rechecked after each
  // wake-up.
  boost::unique_lock<boost::mutex> lock(m_stateLock);
  while (!mayStart() && !mustEnd()) m_stateCondition.wait(lock);
  return mayStart();
}

bool CoreThread::StopRequested() const {
  if (m_stopRequested) return true;
  std::shared_ptr<CoreContext> context = LockContext();
  return !context || context->m_stopFlag;
}

void CoreThread::MainLoop() {
  m_running = true;
  while (!StopRequested()) WaitAndDispatch();
}

void CoreThread::RequestStop() {
  m_stopRequested = true;
  {
    boost::lock_guard<boost::mutex> guard(m_stateLock);
    m_stateCondition.notify_all();
  }
  AbortAll();
}

void CoreThread::SleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  boost::this_thread::sleep_for(boost::chrono::milliseconds(milliseconds));
}

void CoreThread::ApplyThreadName() {}

void CoreThread::WaitUntilEnded() {
  boost::unique_lock<boost::mutex> lock(m_stateLock);
  while (m_launched) m_stateCondition.wait(lock);
}
