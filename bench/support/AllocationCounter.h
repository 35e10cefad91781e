#ifndef BENCH_SUPPORT_ALLOCATIONCOUNTER_H
#define BENCH_SUPPORT_ALLOCATIONCOUNTER_H

// A benchmark that links bench_support has the global operator new and
// operator delete replaced by ones that count every call of operator new
// (array new included, as it goes through operator new) and otherwise use
// malloc and free. The replacement lives in the same object file as
// AllocationCount, so calling AllocationCount is what makes the linker take
// it from the library.
namespace Vorn {
namespace Bench {

// Calls of operator new so far in this process, from every thread. Any
// thread may call it; a figure is the difference of two calls around a
// measured loop.
long long AllocationCount();

}  // namespace Bench
}  // namespace Vorn

#endif  // BENCH_SUPPORT_ALLOCATIONCOUNTER_H
