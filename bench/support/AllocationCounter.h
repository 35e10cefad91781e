#ifndef BENCH_SUPPORT_ALLOCATIONCOUNTER_H
#define BENCH_SUPPORT_ALLOCATIONCOUNTER_H

// A benchmark that links bench_allocation_counter has the C allocation
// functions (malloc, calloc, realloc, reallocarray, free and the aligned
// forms) replaced by counting ones that forward to the C library's own
// allocator. The C++ allocation functions of the standard library, protobuf's
// arenas and libzmq all allocate through malloc, so every heap allocation of
// the process is counted, on every thread. The replacements live in the same
// object file as ReadAllocations, so the linker takes them from the library
// once the program calls ReadAllocations (or malloc itself).
//
// Counting costs no locked instruction: each thread adds to a counter slot of
// its own (a thread past the first 255 shares one overflow slot, added to
// atomically), and a reading sums the slots. A reading on the thread that did
// the work is exact; other threads' work is fully included once something
// orders it before the reading (a join, a mutex, a message received).
//
// In a sanitizer build the sanitizer owns malloc: nothing is replaced and
// every reading is zero.

namespace benchmark {
class State;
}

namespace Vorn {
namespace Bench {

// Totals since the process started.
struct AllocationTally {
  long long calls = 0;      // successful allocations (a realloc counts as one)
  long long bytes = 0;      // the bytes those allocations asked for
  long long liveBlocks = 0; // blocks allocated and not yet freed
  long long liveBytes = 0;  // usable bytes of those blocks (the allocator's own
                            // headers, 8 bytes a block, not included)
};

AllocationTally operator-(const AllocationTally& later, const AllocationTally& earlier);

// The process's totals now. Any thread may call it.
AllocationTally ReadAllocations();

// ReadAllocations().calls.
long long AllocationCount();

// Sets the counters "allocs/<unit>" and "bytes/<unit>" of `state`: the
// allocations and the bytes asked for since `before`, per iteration.
void ReportAllocationsPerIteration(benchmark::State& state, const AllocationTally& before, const char* unit);

}  // namespace Bench
}  // namespace Vorn

#endif  // BENCH_SUPPORT_ALLOCATIONCOUNTER_H
