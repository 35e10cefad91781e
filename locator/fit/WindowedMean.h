#ifndef LOCATOR_FIT_WINDOWEDMEAN_H
#define LOCATOR_FIT_WINDOWEDMEAN_H

#include <array>
#include <cstdint>

// Mean of the values added during the last half second of the caller's clock,
// over at most the newest 300 entries. The locator keeps one for the pointer
// speed (millimetres per second, frame times in seconds).
//
// A plain value type with fixed storage: Add never allocates and does a
// constant amount of work plus a short trim. Not synchronised; one thread owns
// it (the GUI thread in the locator).
class WindowedMean {
 public:
  static constexpr std::uint32_t kCapacity = 300;
  static constexpr double kWindowSeconds = 0.5;

  // Appends (value, time). When the ring is full the oldest entry makes room.
  // When time is not earlier than the newest time seen so far, every entry
  // more than kWindowSeconds older than `time` is dropped; an earlier time (a
  // clock that went backwards) is appended without trimming. The newest entry
  // is never dropped, so Count() >= 1 after any accepted Add.
  //
  // A non-finite value or time is ignored: the sums are running sums, and one
  // such entry would leave them NaN until the window next empties, which with
  // a steady stream of frames is never.
  void Add(double value, double time);

  // Sum / Count(); 0 when empty.
  double Mean() const;

  std::uint32_t Count() const { return n_; }
  double Sum() const { return sum_; }
  double SumOfSquares() const { return sumSquares_; }
  // Largest time at which the window was trimmed; 0 initially.
  double NewestTime() const { return newestTime_; }
  // Largest time ever added; 0 initially.
  double LargestTime() const { return largestTime_; }

 private:
  void DropOldest();

  std::array<double, kCapacity> values_{};
  std::array<double, kCapacity> times_{};
  std::uint32_t head_ = 0;  // index of the oldest entry
  std::uint32_t n_ = 0;     // number of entries
  double sum_ = 0;
  double sumSquares_ = 0;
  double newestTime_ = 0;
  double largestTime_ = 0;
};

#endif  // LOCATOR_FIT_WINDOWEDMEAN_H
