/*
 * Checks two running statistics. WindowedMean holds (value, time) entries, at most 300, and drops
 * any entry more than 0.5 older than the newest. RunningMedian takes the first 900 values that are
 * not NaN and also reports count, mean, min and max. Medians are compared with ReferenceMedian,
 * built on nth_element. It fixes the conventions: the two middle values are averaged, and an empty
 * set gives 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "locator/fit/RunningMedian.h"
#include "locator/fit/WindowedMean.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// All 301 entries share time 5.0, so age never trims here; only the 300-entry cap does, dropping
// entry 1 and leaving the mean of 2..301, which is 151.5.
TEST(WindowedMean, KeepsTheNewest300AtOneTime) {
  WindowedMean window;
  for (int i = 1; i <= 301; ++i) window.Add(i, 5.0);
  EXPECT_EQ(window.Count(), 300u);
  EXPECT_DOUBLE_EQ(window.Mean(), (2 + 301) / 2.0);  // 2 .. 301
}

TEST(WindowedMean, DropsEntriesMoreThanHalfASecondOld) {
  WindowedMean window;
  window.Add(10, 0.0);
  window.Add(20, 0.3);
  window.Add(30, 0.6);
  EXPECT_EQ(window.Count(), 2u);  // 0.6 - 0.0 > 0.5, 0.6 - 0.3 is not
  // The two survivors average (20 + 30) / 2.
  EXPECT_DOUBLE_EQ(window.Mean(), 25);

  window.Add(40, 2.0);  // everything older goes, the newest stays
  EXPECT_EQ(window.Count(), 1u);
  EXPECT_DOUBLE_EQ(window.Mean(), 40);
  // SumOfSquares covers only the kept entries: 40 squared is 1600.
  EXPECT_DOUBLE_EQ(window.SumOfSquares(), 1600);
}

TEST(WindowedMean, DoesNotTrimWhileTheClockRunsBackwards) {
  WindowedMean window;
  window.Add(1, 10.0);
  window.Add(2, 10.25);
  window.Add(3, 1.0);  // backwards: appended, nothing trimmed
  EXPECT_EQ(window.Count(), 3u);
  // NewestTime stays 10.25 after the entry at 1.0, so it follows the largest time added, not the
  // last one.
  EXPECT_DOUBLE_EQ(window.NewestTime(), 10.25);
  window.Add(4, 10.375);
  // Trimming looks at the oldest entries only (10.0 first), still young here.
  EXPECT_EQ(window.Count(), 4u);
  // At 10.875 the entries at 10.0 and 10.25 are more than 0.5 old, while 10.375 is exactly 0.5 old
  // and stays, so values 4 and 5 remain with mean 4.5.
  window.Add(5, 10.875);
  EXPECT_EQ(window.Count(), 2u);  // 10.0 and 10.25 expired, and 1.0 behind them
  EXPECT_DOUBLE_EQ(window.Mean(), 4.5);
  EXPECT_DOUBLE_EQ(window.LargestTime(), 10.875);
}

TEST(WindowedMean, NonFiniteEntriesNeverReachTheSums) {
  WindowedMean window;
  for (int i = 0; i < 10; ++i) window.Add(20, i * 0.01);
  // Ten entries of value 20 sit at times 0.00 to 0.09. Each of the next three has a NaN or
  // infinite time or value and must leave both count and mean untouched.
  window.Add(kNaN, 0.10);
  window.Add(kInf, 0.11);
  window.Add(20, kNaN);
  EXPECT_EQ(window.Count(), 10u);
  EXPECT_DOUBLE_EQ(window.Mean(), 20);
  // Long after: the window still trims and averages normally.
  for (int i = 0; i < 100; ++i) window.Add(300, 1.0 + i * 0.01);
  EXPECT_DOUBLE_EQ(window.Mean(), 300);
}

// nth_element puts the upper middle value at mid with nothing larger before it, so for an even
// count the lower middle is the maximum of the first mid values. For {4, 4, 1, 4}, upper and lower
// are both 4 and the median is 4.
double ReferenceMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + mid);
  return (lower + upper) / 2;
}

TEST(RunningMedian, SmallCases) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  // The last case shows that infinity is taken as an ordinary value; only NaN is dropped. {4, 4,
  // 1, 4} puts duplicates around the middle.
  const Case cases[] = {
      {{}, 0}, {{7}, 7}, {{1, 2, 3}, 2}, {{3, 1, 2}, 2}, {{1, 2, 3, 4}, 2.5}, {{4, 4, 1, 4}, 4}, {{-1, kInf, 2}, 2},
  };
  for (const Case& c : cases) {
    RunningMedian m;
    for (double v : c.values) m.Push(v);
    EXPECT_EQ(m.Median(), c.median) << ::testing::PrintToString(c.values);
    EXPECT_EQ(m.Count(), static_cast<int>(c.values.size()));
  }
}

TEST(RunningMedian, MatchesNthElementOnRandomSequencesWithDuplicates) {
  std::mt19937 rng(1234);
  RunningMedian m;
  for (int trial = 0; trial < 200; ++trial) {
    m.Clear();
    std::uniform_int_distribution<int> length(1, 900);
    std::uniform_int_distribution<int> small(-5, 5);
    std::normal_distribution<double> wide(0, 100);
    // Even trials draw from eleven integers, giving long runs of equal values; odd trials draw
    // widely spread doubles.
    const bool fewDistinct = trial % 2 == 0;
    std::vector<double> seen;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
      const double v = fewDistinct ? small(rng) : wide(rng);
      m.Push(v);
      seen.push_back(v);
      if (i % 37 == 0 || i == n - 1) {
        // Exact equality: the running median must pick the same middle pair as the reference and
        // average it the same way.
        ASSERT_EQ(m.Median(), ReferenceMedian(seen)) << "trial " << trial << " after " << i + 1;
      }
    }
  }
}

TEST(RunningMedian, AcceptsTheFirst900ValuesOnly) {
  RunningMedian m;
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) {
    // Values from index 900 on are lifted by 5000, so accepting any of them would show in the max
    // and the mean.
    const double v = (i * 7919) % 1000 + (i >= 900 ? 5000 : 0);
    m.Push(v);
    if (i < 900) first.push_back(v);
  }
  EXPECT_EQ(m.Count(), 900);
  EXPECT_EQ(m.Median(), ReferenceMedian(first));
  EXPECT_NEAR(m.Mean(), std::accumulate(first.begin(), first.end(), 0.0) / 900, 1e-9);
  EXPECT_EQ(m.Min(), *std::min_element(first.begin(), first.end()));
  EXPECT_EQ(m.Max(), *std::max_element(first.begin(), first.end()));
}

TEST(RunningMedian, IgnoresNaNAndClearsToEmpty) {
  RunningMedian m;
  for (double v : {5.0, kNaN, 1.0, kNaN, 3.0}) m.Push(v);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(m.Median(), 3);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Median(), 0);
  // A cleared median reports the finite sentinels max and -max for Min and Max, not infinities.
  EXPECT_EQ(m.Min(), std::numeric_limits<double>::max());
  EXPECT_EQ(m.Max(), -std::numeric_limits<double>::max());
  m.Push(-2);
  EXPECT_EQ(m.Median(), -2);
}

}  // namespace
