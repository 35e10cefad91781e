#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_BENCH_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_BENCH_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef VORN_BENCH_COUNT_ALLOCATIONS
#define VORN_BENCH_COUNT_ALLOCATIONS 1
#endif

namespace {

// One thread's totals, on a cache line of its own so that threads counting at
// once do not share lines. Only the owning thread writes a slot (a plain
// load and store, no locked instruction) except the overflow slot, which
// every thread beyond the first kOverflowSlot ones shares and adds to
// atomically. Readers load every slot; the atomics make that race-free.
struct alignas(64) Slot {
  std::atomic<long long> calls{0};
  std::atomic<long long> bytes{0};
  std::atomic<long long> liveBlocks{0};
  std::atomic<long long> liveBytes{0};
};

constexpr int kSlotCount = 256;
constexpr int kOverflowSlot = kSlotCount - 1;

// Constant-initialised: ready before the first allocation of the process.
Slot g_slots[kSlotCount];
std::atomic<int> g_slotsTaken{0};

}  // namespace

#if VORN_BENCH_COUNT_ALLOCATIONS

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

// Initial-exec: the slot index lives in the executable's static TLS block, so
// reading it never allocates (a dynamic TLS look-up could, inside malloc).
thread_local int t_slot __attribute__((tls_model("initial-exec"))) = -1;

// Adds to a counter that only this thread writes: no locked instruction.
inline void AddOwn(std::atomic<long long>& counter, long long delta) {
  counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Count's way for a thread's first allocation and for threads that share the
// overflow slot.
__attribute__((noinline)) void CountShared(long long calls, long long bytes, long long blocks, long long usable) {
  int index = t_slot;
  if (index < 0) {
    index = g_slotsTaken.fetch_add(1, std::memory_order_relaxed);
    if (index > kOverflowSlot) index = kOverflowSlot;
    t_slot = index;
  }
  Slot& slot = g_slots[index];
  if (index != kOverflowSlot) {
    AddOwn(slot.calls, calls);
    AddOwn(slot.bytes, bytes);
    AddOwn(slot.liveBlocks, blocks);
    AddOwn(slot.liveBytes, usable);
    return;
  }
  slot.calls.fetch_add(calls, std::memory_order_relaxed);
  slot.bytes.fetch_add(bytes, std::memory_order_relaxed);
  slot.liveBlocks.fetch_add(blocks, std::memory_order_relaxed);
  slot.liveBytes.fetch_add(usable, std::memory_order_relaxed);
}

// Records `calls` allocations asking for `bytes`, and a change of the blocks
// and usable bytes held. Inline: it runs on every allocation and release, and
// constant zero arguments drop their additions.
__attribute__((always_inline)) inline void Count(long long calls, long long bytes, long long blocks,
                                                 long long usable) {
  const int index = t_slot;
  if (__builtin_expect(index < 0 || index == kOverflowSlot, 0)) {
    CountShared(calls, bytes, blocks, usable);
    return;
  }
  Slot& slot = g_slots[index];
  if (calls != 0) AddOwn(slot.calls, calls);
  if (bytes != 0) AddOwn(slot.bytes, bytes);
  AddOwn(slot.liveBlocks, blocks);
  AddOwn(slot.liveBytes, usable);
}

// The usable size of a block, as malloc_usable_size gives it, read from the
// C library's block header: the word before the block holds the chunk size
// with three flag bits, and a chunk lends its last word to the block unless
// it was mapped on its own (flag bit 1). A tested equality with
// malloc_usable_size guards the layout; it halves the counting's cost.
inline long long Usable(void* block) {
#if defined(__GLIBC__) && defined(__x86_64__)
  const std::size_t header = static_cast<const std::size_t*>(block)[-1];
  const std::size_t chunk = header & ~static_cast<std::size_t>(7);
  return static_cast<long long>(chunk - ((header & 2) != 0 ? 2 : 1) * sizeof(std::size_t));
#else
  return static_cast<long long>(malloc_usable_size(block));
#endif
}

inline void* Counted(void* block, std::size_t asked) {
  if (block != nullptr) Count(1, static_cast<long long>(asked), 1, Usable(block));
  return block;
}

}  // namespace

// The replacements, as the C library allows a program to provide them. Each
// forwards to the library's allocator, so blocks may pass freely between
// counted and library code.
extern "C" {

void* malloc(std::size_t size) noexcept { return Counted(__libc_malloc(size), size); }

void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Counted(__libc_calloc(count, size), total);
}

void free(void* block) noexcept {
  if (block == nullptr) return;
  Count(0, 0, -1, -Usable(block));
  __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  const long long before = Usable(block);
  void* moved = __libc_realloc(block, size);
  if (moved != nullptr) {
    Count(1, static_cast<long long>(size), 0, Usable(moved) - before);
  } else if (size == 0) {
    Count(0, 0, -1, -before);  // the C library frees the block and gives null
  }
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return Counted(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) noexcept { return Counted(__libc_valloc(size), size); }

void* pvalloc(std::size_t size) noexcept { return Counted(__libc_pvalloc(size), size); }

}  // extern "C"

#endif  // VORN_BENCH_COUNT_ALLOCATIONS

namespace Vorn {
namespace Bench {

AllocationTally operator-(const AllocationTally& later, const AllocationTally& earlier) {
  AllocationTally d;
  d.calls = later.calls - earlier.calls;
  d.bytes = later.bytes - earlier.bytes;
  d.liveBlocks = later.liveBlocks - earlier.liveBlocks;
  d.liveBytes = later.liveBytes - earlier.liveBytes;
  return d;
}

AllocationTally ReadAllocations() {
  AllocationTally total;
  const int used = g_slotsTaken.load(std::memory_order_relaxed);
  const int slots = used < kSlotCount ? used : kSlotCount;
  for (int i = 0; i < slots; ++i) {
    total.calls += g_slots[i].calls.load(std::memory_order_relaxed);
    total.bytes += g_slots[i].bytes.load(std::memory_order_relaxed);
    total.liveBlocks += g_slots[i].liveBlocks.load(std::memory_order_relaxed);
    total.liveBytes += g_slots[i].liveBytes.load(std::memory_order_relaxed);
  }
  return total;
}

long long AllocationCount() { return ReadAllocations().calls; }

void ReportAllocationsPerIteration(benchmark::State& state, const AllocationTally& before, const char* unit) {
  const AllocationTally spent = ReadAllocations() - before;
  const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
  state.counters[std::string("allocs/") + unit] = benchmark::Counter(static_cast<double>(spent.calls) / n);
  state.counters[std::string("bytes/") + unit] = benchmark::Counter(static_cast<double>(spent.bytes) / n);
}

}  // namespace Bench
}  // namespace Vorn
