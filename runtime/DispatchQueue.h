#ifndef RUNTIME_DISPATCHQUEUE_H
#define RUNTIME_DISPATCHQUEUE_H

#include "runtime/DispatchThunk.h"
#include "runtime/EventDispatcher.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <exception>
#include <list>
#include <memory>

// Thrown by a queue that has been aborted. Its text is std::exception's.
class dispatch_aborted_exception : public std::exception {};

// A queue of deferred calls, run oldest first on whichever thread dispatches.
//
// Threads: every operation may be called from any thread. The queue lock
// guards the items and the aborted flag; items run, and are destroyed, with no
// lock held. Once aborted, a queue stays aborted.
class DispatchQueue : public EventDispatcher {
 public:
  DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;
  // Destroys the pending items unrun.
  virtual ~DispatchQueue();

  // Waits until an item is pending, then runs and destroys the oldest. Throws
  // dispatch_aborted_exception when the queue is or becomes aborted. The wait
  // is an interruption point. An exception from the item propagates; the item
  // is destroyed all the same.
  void WaitAndDispatch() override;

  // Runs and destroys the oldest pending item; false when none is pending.
  // Throws dispatch_aborted_exception when aborted, and what the item throws.
  bool TryDispatch() override;

  // Marks the queue aborted, destroys every pending item unrun and wakes every
  // waiting dispatcher.
  void AbortAll();

 protected:
  // Appends `item`. False, with the item destroyed unrun, when the queue is
  // aborted or already holds as many items as its limit (1024).
  bool Enqueue(std::unique_ptr<DispatchThunkBase> item);

 private:
  void RunFront(boost::unique_lock<boost::mutex>& lock);

  const int32_t m_limit = 1024;
  bool m_aborted = false;  // guarded by m_queueLock
  boost::mutex m_queueLock;
  boost::condition_variable m_queueCondition;
  std::list<std::unique_ptr<DispatchThunkBase>> m_items;  // guarded by m_queueLock; oldest first
};

#endif  // RUNTIME_DISPATCHQUEUE_H
