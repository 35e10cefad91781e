/*
 * Checks DefaultScreenLocation. It must equal the nine numbers -200, 50, -200, 400, 0, 0, 0, 250,
 * 0. Sixteen threads, held back by an atomic flag and then released together for the first call,
 * must all get the address of one and the same nine-element list.
 */
#include "values/ScreenLocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(DefaultScreenLocation, HoldsTheNineDefaultNumbers) {
  const ScreenLocation expected{-200, 50, -200, 400, 0, 0, 0, 250, 0};
  EXPECT_EQ(DefaultScreenLocation(), expected);
}

TEST(DefaultScreenLocation, ConcurrentFirstUseGivesOneList) {
  constexpr int kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<const ScreenLocation*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = &DefaultScreenLocation();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (const ScreenLocation* p : seen) {
    EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(p->size(), 9u);
  }
}

}  // namespace
