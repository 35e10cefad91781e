/*
 * Counts arrivals under one lock; the last arrival starts the next round and wakes all waiters,
 * and Cancel wakes them with the flag set.
 */
#include "client/internal/StartBarrier.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

namespace Vorn {

void StartBarrier::Reset() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  arrived_ = 0;
  cancelled_ = false;
}

bool StartBarrier::Wait() {
  boost::unique_lock<boost::mutex> lock(mutex_);
  if (cancelled_) return false;
  if (++arrived_ == parties_) {
    arrived_ = 0;
    ++round_;
    released_.notify_all();
    return true;
  }
  // Waiters watch the round number, not arrived_, which the last arrival has already reset to 0.
  const uint64_t round = round_;
  while (round_ == round && !cancelled_) released_.wait(lock);
  return round_ != round;
}

void StartBarrier::Cancel() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  cancelled_ = true;
  released_.notify_all();
}

}  // namespace Vorn
