// The dispatch queue on its own, driven through a producer seam.
#include "runtime/DispatchQueue.h"
#include "tests/runtime/support/RuntimeTestSupport.h"
#include "tests/runtime/threads/TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rt_test::CountingItem;

// This queue exposes Enqueue and reports itself inactive. Post wraps a body in a CountingItem that
// is tied to the queue's own counters.
class TestQueue : public DispatchQueue {
 public:
  using DispatchQueue::Enqueue;
  bool IsActive() const override { return false; }
  bool Post(std::function<void()> body = {}) {
    return Enqueue(std::make_unique<CountingItem>(runs, destroyed, std::move(body)));
  }
  std::atomic<int> runs{0};
  std::atomic<int> destroyed{0};
};

TEST(DispatchQueue, RunsOldestFirstAndFreesEachItem) {
  TestQueue queue;
  EXPECT_FALSE(queue.TryDispatch());
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.Post([&order, i] { order.push_back(i); }));
  // With three items queued, TryDispatch runs item 0. WaitAndDispatch then runs item 1 without
  // blocking, and the final TryDispatch finds the queue empty and returns false.
  EXPECT_TRUE(queue.TryDispatch());
  queue.WaitAndDispatch();
  EXPECT_TRUE(queue.TryDispatch());
  EXPECT_FALSE(queue.TryDispatch());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(queue.destroyed, 3);
}

TEST(DispatchQueue, AbortDiscardsPendingItemsAndEndsDispatching) {
  TestQueue queue;
  queue.Post();
  queue.Post();
  queue.AbortAll();
  EXPECT_EQ(queue.runs, 0);
  EXPECT_EQ(queue.destroyed, 2);
  try {
    queue.TryDispatch();
    ADD_FAILURE() << "TryDispatch on an aborted queue returned";
  } catch (const dispatch_aborted_exception& e) {
    // The exception's message equals that of a plain std::exception.
    EXPECT_STREQ(e.what(), std::exception().what());
  }
  EXPECT_THROW(queue.WaitAndDispatch(), dispatch_aborted_exception);
  // A refused item is still freed, which brings `destroyed` to 3.
  EXPECT_FALSE(queue.Post());
  EXPECT_EQ(queue.destroyed, 3);
}

TEST(DispatchQueue, DestructionFreesPendingItemsUnrun) {
  std::atomic<int> runs{0}, destroyed{0};
  {
    TestQueue queue;
    for (int i = 0; i < 5; ++i) queue.Enqueue(std::make_unique<CountingItem>(runs, destroyed));
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(destroyed, 5);
}

TEST(DispatchQueue, ThrowingItemPropagatesAndIsFreed) {
  TestQueue queue;
  queue.Post([] { throw std::runtime_error("item failed"); });
  queue.Post();
  // The throwing item is freed before its exception leaves TryDispatch, and the second item stays
  // queued.
  EXPECT_THROW(queue.TryDispatch(), std::runtime_error);
  EXPECT_EQ(queue.destroyed, 1);
  // The queue goes on.
  EXPECT_TRUE(queue.TryDispatch());
  EXPECT_EQ(queue.runs, 2);
}

TEST(DispatchQueue, RefusesItemsBeyondItsLimit) {
  TestQueue queue;
  // The limit is 1024 pending items. The 1025th is refused and freed at once, and one dispatch
  // makes room again.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(queue.Post()) << i;
  EXPECT_FALSE(queue.Post());
  EXPECT_EQ(queue.destroyed, 1);
  EXPECT_TRUE(queue.TryDispatch());
  EXPECT_TRUE(queue.Post());
}

TEST(DispatchQueue, WaitingDispatcherWakesForAnItemAndForAnAbort) {
  TestQueue queue;
  std::atomic<bool> ran{false};
  std::thread waiter([&] { queue.WaitAndDispatch(); });
  // The sleep gives the waiter a chance to block before the post, so the wake-up path is usually
  // the one exercised.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Post([&] { ran = true; });
  rt_test::MustReturn("joining a dispatcher after an item was posted", [&] { waiter.join(); });
  EXPECT_TRUE(ran);

  std::atomic<bool> aborted{false};
  std::thread second([&] {
    try {
      queue.WaitAndDispatch();
    } catch (const dispatch_aborted_exception&) {
      aborted = true;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.AbortAll();
  rt_test::MustReturn("joining a dispatcher after an abort", [&] { second.join(); });
  EXPECT_TRUE(aborted);
}

}  // namespace
