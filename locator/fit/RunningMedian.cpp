/*
 * Keeps a running median in two fixed-size heaps, plus Welford's running mean and sum of squared
 * deviations, the minimum and the maximum. Push updates the statistics, then places the value so
 * that the lower max-heap and the upper min-heap stay ordered and balanced; Median reads their
 * tops.
 */
#include "locator/fit/RunningMedian.h"

#include <cmath>
#include <utility>

template <class Compare>
void RunningMedian::Heap<Compare>::PushHeap(double value) {
  if (size > kMaxCount / 2) return;
  const Compare comp;
  // The new value starts in the first free slot and sifts up while Compare does not already put
  // its parent ahead of it.
  std::uint32_t i = size++;
  items[i] = value;
  while (i > 0) {
    const std::uint32_t parent = (i - 1) / 2;
    if (comp(items[parent], items[i])) break;
    std::swap(items[parent], items[i]);
    i = parent;
  }
}

template <class Compare>
double RunningMedian::Heap<Compare>::PopTop() {
  const Compare comp;
  const double top = items[0];
  --size;
  // The last element fills the root and sifts down, each time swapping with the child that Compare
  // puts first.
  items[0] = items[size];
  std::uint32_t i = 0;
  for (;;) {
    const std::uint32_t left = 2 * i + 1;
    if (left >= size) break;
    const std::uint32_t right = left + 1;
    const std::uint32_t child = (right >= size || comp(items[left], items[right])) ? left : right;
    if (comp(items[i], items[child])) break;
    std::swap(items[i], items[child]);
    i = child;
  }
  return top;
}

void RunningMedian::Push(double x) {
  if (count_ >= kMaxCount || std::isnan(x)) return;

  ++count_;
  const double delta = x - mean_;
  mean_ += delta / count_;
  // Example: pushing 2 then 4 gives mean 2 then 3, and squared deviations 0 then 0 + 2 * 1 = 2.
  squaredDeviations_ += delta * (x - mean_);
  if (min_ > x) min_ = x;
  if (x > max_) max_ = x;

  // Keep every value of the lower half <= every value of the upper half, with
  // the halves differing in size by at most one.
  if (lower_.size == 0 && upper_.size == 0) {
    lower_.PushHeap(x);
  } else if (lower_.size >= upper_.size) {
    if (x > lower_.Top()) {
      upper_.PushHeap(x);
    } else {
      upper_.PushHeap(lower_.PopTop());
      lower_.PushHeap(x);
    }
  } else {
    if (upper_.Top() > x) {
      lower_.PushHeap(x);
    } else {
      lower_.PushHeap(upper_.PopTop());
      upper_.PushHeap(x);
    }
  }
}

double RunningMedian::Median() const {
  if (count_ == 0) return 0.0;
  // Equal sizes with a non-zero count mean both heaps hold values; 1 and 3 give (1 + 3) / 2 = 2.
  if (lower_.size == upper_.size) return (lower_.Top() + upper_.Top()) / 2;
  return lower_.size > upper_.size ? lower_.Top() : upper_.Top();
}

void RunningMedian::Clear() {
  // The heap slots keep stale numbers; only the sizes say what is live.
  lower_.size = 0;
  upper_.size = 0;
  count_ = 0;
  mean_ = 0;
  squaredDeviations_ = 0;
  min_ = std::numeric_limits<double>::max();
  max_ = -std::numeric_limits<double>::max();
}
