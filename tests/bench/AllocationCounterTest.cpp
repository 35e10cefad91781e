// The benchmarks' allocation counter: every way of allocating that the
// process uses is counted once with the bytes it asked for, frees give the
// held blocks back, and the totals of many threads (more than have a counter
// slot of their own) add up exactly.
#include "bench/support/AllocationCounter.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Vorn::Bench::AllocationTally;
using Vorn::Bench::ReadAllocations;

// Keeps the optimiser from pairing an allocation with its release and
// dropping both.
void* volatile g_sink;

struct AllocationCase {
  const char* name;
  std::size_t asked;
  std::function<void*()> allocate;
  std::function<void(void*)> release;
};

TEST(AllocationCounter, CountsEachAllocationFunctionOnceWithItsBytesUntilReleased) {
  const std::vector<AllocationCase> cases = {
      {"malloc", 40, [] { return std::malloc(40); }, [](void* p) { std::free(p); }},
      // Large enough for the allocator to map it on its own.
      {"malloc of 4 MiB", 4 << 20, [] { return std::malloc(4 << 20); }, [](void* p) { std::free(p); }},
      {"calloc", 3 * 24, [] { return std::calloc(3, 24); }, [](void* p) { std::free(p); }},
      {"operator new", 56, [] { return ::operator new(56); }, [](void* p) { ::operator delete(p); }},
      {"operator new[]", 72, [] { return static_cast<void*>(new char[72]); },
       [](void* p) { delete[] static_cast<char*>(p); }},
      {"aligned operator new", 128, [] { return ::operator new(128, std::align_val_t(64)); },
       [](void* p) { ::operator delete(p, std::align_val_t(64)); }},
      {"aligned_alloc", 256, [] { return aligned_alloc(64, 256); }, [](void* p) { std::free(p); }},
      {"posix_memalign", 96,
       [] {
         void* p = nullptr;
         return posix_memalign(&p, 32, 96) == 0 ? p : nullptr;
       },
       [](void* p) { std::free(p); }},
      // Allocates inside the C library, which must reach the replacement too.
      {"strdup", 6, [] { return static_cast<void*>(strdup("hello")); }, [](void* p) { std::free(p); }},
  };
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AllocationTally before = ReadAllocations();
    void* block = c.allocate();
    g_sink = block;
    ASSERT_NE(block, nullptr);
    const AllocationTally held = ReadAllocations() - before;
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(held.bytes, static_cast<long long>(c.asked));
    EXPECT_EQ(held.liveBlocks, 1);
    // The counter reads block sizes from the allocator's headers: they must
    // agree with the allocator's own answer.
    EXPECT_EQ(held.liveBytes, static_cast<long long>(malloc_usable_size(block)));
    EXPECT_GE(held.liveBytes, static_cast<long long>(c.asked));
    c.release(block);
    const AllocationTally after = ReadAllocations() - before;
    EXPECT_EQ(after.calls, 1);
    EXPECT_EQ(after.liveBlocks, 0);
    EXPECT_EQ(after.liveBytes, 0);
  }
}

TEST(AllocationCounter, ReallocCountsAsOneAllocationAndTracksTheBlockItMovesTo) {
  const AllocationTally before = ReadAllocations();
  void* block = std::malloc(16);
  g_sink = block;
  block = std::realloc(block, 4096);  // grows: usually moves
  g_sink = block;
  ASSERT_NE(block, nullptr);
  AllocationTally spent = ReadAllocations() - before;
  EXPECT_EQ(spent.calls, 2);
  EXPECT_EQ(spent.bytes, 16 + 4096);
  EXPECT_EQ(spent.liveBlocks, 1);
  EXPECT_EQ(spent.liveBytes, static_cast<long long>(malloc_usable_size(block)));
  EXPECT_GE(spent.liveBytes, 4096);

  // realloc to 0 bytes frees the block and gives null in this C library.
  void* gone = std::realloc(block, 0);
  g_sink = gone;
  spent = ReadAllocations() - before;
  if (gone == nullptr) {
    EXPECT_EQ(spent.liveBlocks, 0);
    EXPECT_EQ(spent.liveBytes, 0);
  } else {
    std::free(gone);
  }
  // realloc of null is malloc.
  void* fresh = std::realloc(nullptr, 32);
  g_sink = fresh;
  EXPECT_EQ((ReadAllocations() - before).calls, spent.calls + 1);
  std::free(fresh);
  EXPECT_EQ((ReadAllocations() - before).liveBlocks, 0);
}

TEST(AllocationCounter, TotalsOfManyThreadsAddUpExactly) {
  // More threads than there are counter slots, so that some share the
  // overflow slot.
  constexpr int kThreads = 300;
  constexpr int kBlocksEach = 200;
  constexpr std::size_t kBytes = 24;

  // Allocated before the reading starts; thread t fills its own row.
  std::vector<void*> blocks(static_cast<std::size_t>(kThreads) * kBlocksEach);
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  int finished = 0;
  bool go = false;
  bool leave = false;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  // Lets every thread run to its end and joins it, also when an assertion
  // leaves the test early.
  struct JoinAll {
    std::vector<std::thread>& threads;
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& go;
    bool& leave;
    ~JoinAll() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        go = leave = true;
      }
      changed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } joinAll{threads, mutex, changed, go, leave};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      void** row = blocks.data() + static_cast<std::size_t>(t) * kBlocksEach;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++ready;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
      }
      for (int i = 0; i < kBlocksEach; ++i) row[i] = std::malloc(kBytes);
      // Half of the blocks are released here, the rest by the test's thread:
      // a release on another thread than the allocation's must balance too.
      for (int i = 0; i < kBlocksEach / 2; ++i) std::free(row[i]);
      // Stays until the test has read the totals: a thread's exit releases
      // what the thread library held for it.
      std::unique_lock<std::mutex> lock(mutex);
      ++finished;
      changed.notify_all();
      changed.wait(lock, [&] { return leave; });
    });
  }
  const auto deadline = std::chrono::minutes(2);
  AllocationTally before;
  AllocationTally spent;
  AllocationTally released;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, deadline, [&] { return ready == kThreads; }))
        << "only " << ready << " of " << kThreads << " threads started";
    before = ReadAllocations();
    go = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, deadline, [&] { return finished == kThreads; }))
        << "only " << finished << " of " << kThreads << " threads finished";
    spent = ReadAllocations() - before;
    for (int t = 0; t < kThreads; ++t) {
      for (int i = kBlocksEach / 2; i < kBlocksEach; ++i) std::free(blocks[static_cast<std::size_t>(t) * kBlocksEach + i]);
    }
    released = ReadAllocations() - before;
  }

  EXPECT_EQ(spent.calls, static_cast<long long>(kThreads) * kBlocksEach);
  EXPECT_EQ(spent.bytes, static_cast<long long>(kThreads) * kBlocksEach * static_cast<long long>(kBytes));
  EXPECT_EQ(spent.liveBlocks, static_cast<long long>(kThreads) * kBlocksEach / 2);
  EXPECT_EQ(released.calls, spent.calls);
  EXPECT_EQ(released.liveBlocks, 0);
  EXPECT_EQ(released.liveBytes, 0);
}

}  // namespace
