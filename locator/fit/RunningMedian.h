#ifndef LOCATOR_FIT_RUNNINGMEDIAN_H
#define LOCATOR_FIT_RUNNINGMEDIAN_H

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

// Median, mean, minimum and maximum of the first 900 values pushed since the
// last Clear. Two heaps split the values: a max-heap holds the lower half and a
// min-heap the upper half, so the median is read from their tops.
//
// A plain value type with fixed storage (no allocation); Push costs O(log n).
// Not synchronised; one thread owns it.
class RunningMedian {
 public:
  static constexpr int kMaxCount = 900;
  // One more slot than a heap holds at the count limit.
  static constexpr std::uint32_t kHeapSlots = kMaxCount / 2 + 1;

  // Accepts x unless kMaxCount values were already accepted, in which case x is
  // ignored entirely (statistics included). NaN is ignored as well: it has no
  // place in an ordering and would silently corrupt both heaps.
  void Push(double x);

  // 0 when empty; the mean of both tops when the halves are equal in size;
  // otherwise the top of the larger half.
  double Median() const;

  // Back to the empty state.
  void Clear();

  int Count() const { return count_; }
  double Mean() const { return mean_; }
  // Sum of squared deviations from the mean (Welford's M2).
  double SquaredDeviations() const { return squaredDeviations_; }
  // The largest finite double while empty.
  double Min() const { return min_; }
  // The negated largest finite double while empty.
  double Max() const { return max_; }

 private:
  // A binary heap in a fixed array. An element sits below its parent only when
  // Compare(parent, element) holds, so the root is the "most Compare" element:
  // the largest for std::greater, the smallest for std::less.
  template <class Compare>
  struct Heap {
    std::array<double, kHeapSlots> items{};
    std::uint32_t size = 0;

    double Top() const { return items[0]; }
    // Inserts and sifts up. Skipped when the heap is already above half the
    // count limit, which Push's balancing never lets happen.
    void PushHeap(double value);
    // Removes and returns the root. Requires size > 0.
    double PopTop();
  };

  Heap<std::greater<double>> lower_;  // max-heap: the lower half
  Heap<std::less<double>> upper_;     // min-heap: the upper half
  int count_ = 0;
  double mean_ = 0;
  double squaredDeviations_ = 0;
  double min_ = std::numeric_limits<double>::max();
  double max_ = -std::numeric_limits<double>::max();
};

#endif  // LOCATOR_FIT_RUNNINGMEDIAN_H
