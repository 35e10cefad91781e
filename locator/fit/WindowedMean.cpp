#include "locator/fit/WindowedMean.h"

#include <algorithm>
#include <cmath>

void WindowedMean::DropOldest() {
  const double oldest = values_[head_];
  sum_ -= oldest;
  sumSquares_ -= oldest * oldest;
  head_ = (head_ + 1) % kCapacity;
}

void WindowedMean::Add(double value, double time) {
  if (!std::isfinite(value) || !std::isfinite(time)) return;

  if (n_ == kCapacity) {
    DropOldest();  // the freed slot takes the new entry; n stays at capacity
  } else {
    ++n_;
  }
  largestTime_ = std::max(largestTime_, time);

  const std::uint32_t tail = (head_ + n_ - 1) % kCapacity;
  values_[tail] = value;
  times_[tail] = time;

  // Restarting the sums whenever the window was empty keeps the rounding of
  // the running sums from accumulating across separate bursts of motion.
  if (n_ == 1) {
    sum_ = value;
    sumSquares_ = value * value;
  } else {
    sum_ += value;
    sumSquares_ += value * value;
  }

  if (time >= newestTime_) {
    newestTime_ = time;
    while (n_ > 0 && time - times_[head_] > kWindowSeconds) {
      DropOldest();
      --n_;
    }
  }
}

double WindowedMean::Mean() const { return n_ == 0 ? 0.0 : sum_ / n_; }
