/*
 * Dispatchers take the front item under the queue lock and run it unlocked; AbortAll and Enqueue
 * change the items and wake waiters under that same lock.
 */
#include "runtime/DispatchQueue.h"

#include <boost/thread/lock_types.hpp>

DispatchQueue::DispatchQueue() = default;

DispatchQueue::~DispatchQueue() = default;

void DispatchQueue::RunFront(boost::unique_lock<boost::mutex>& lock) {
  std::unique_ptr<DispatchThunkBase> item = std::move(m_items.front());
  m_items.pop_front();
  // Unlocking first lets the item enqueue more work without deadlock; the item is destroyed on
  // return, also when it throws.
  lock.unlock();
  (*item)();
}

bool DispatchQueue::TryDispatch() {
  boost::unique_lock<boost::mutex> lock(m_queueLock);
  if (m_aborted) throw dispatch_aborted_exception();
  if (m_items.empty()) return false;
  RunFront(lock);
  return true;
}

void DispatchQueue::WaitAndDispatch() {
  boost::unique_lock<boost::mutex> lock(m_queueLock);
  if (m_aborted) throw dispatch_aborted_exception();
  while (m_items.empty()) {
    // Rechecked after every wake-up, so an abort during the wait ends it.
    m_queueCondition.wait(lock);
    if (m_aborted) throw dispatch_aborted_exception();
  }
  RunFront(lock);
}

void DispatchQueue::AbortAll() {
  // Declared before the guard, so the swapped-out items are destroyed after the lock is released.
  std::list<std::unique_ptr<DispatchThunkBase>> pending;  // destroyed with no lock held
  boost::lock_guard<boost::mutex> guard(m_queueLock);
  m_aborted = true;
  pending.swap(m_items);
  m_queueCondition.notify_all();
}

bool DispatchQueue::Enqueue(std::unique_ptr<DispatchThunkBase> item) {
  boost::lock_guard<boost::mutex> guard(m_queueLock);
  if (m_aborted || static_cast<int64_t>(m_items.size()) >= m_limit) return false;
  m_items.push_back(std::move(item));
  m_queueCondition.notify_one();
  return true;
}
