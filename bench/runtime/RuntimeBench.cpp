// Costs of the runtime's lookups, insertions, context creation and dispatch.
#include "runtime/Autowired.h"
#include "runtime/DispatchQueue.h"
#include "runtime/GlobalCoreContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Empty member types that serve only as distinct keys: Missing is never added, Filler is the
// object added while slots wait, and DerivedTarget is reachable as TargetKind only through its
// base.
struct Target : ContextMember {};
struct TargetKind : ContextMember {};
struct DerivedTarget : TargetKind {};
struct Missing : ContextMember {};
struct Filler : ContextMember {};
// Each N gives a distinct type, so a context can be filled with as many different members as
// needed.
template <int N>
struct Numbered : ContextMember {};

// Makes a context current for the scope's lifetime and restores the previous one on exit, so any
// Autowired built inside looks in that context.
class CurrentScope {
 public:
  explicit CurrentScope(const std::shared_ptr<CoreContext>& c) : m_previous(CoreContext::MakeCurrent(c)) {}
  ~CurrentScope() { CoreContext::RestoreCurrent(m_previous); }

 private:
  std::shared_ptr<CoreContext> m_previous;
};

void BM_AutowiredOwnContext(benchmark::State& state) {
  auto context = GlobalCoreContext::Instance()->Create();
  context->Add(std::make_shared<Target>());
  CurrentScope scope(context);
  for (auto _ : state) {
    Autowired<Target> slot;
    benchmark::DoNotOptimize(slot.get());
  }
}
BENCHMARK(BM_AutowiredOwnContext);

void BM_AutowiredThreeLevelsUp(benchmark::State& state) {
  auto top = GlobalCoreContext::Instance()->Create();
  top->Add(std::make_shared<Target>());
  // Target is added only to top, and the current context is three Create calls below it, so the
  // lookup must find it in an ancestor.
  auto leaf = top->Create()->Create()->Create();
  CurrentScope scope(leaf);
  for (auto _ : state) {
    Autowired<Target> slot;
    benchmark::DoNotOptimize(slot.get());
  }
}
BENCHMARK(BM_AutowiredThreeLevelsUp);

template <int... N>
void AddNumbered(CoreContext& context, std::integer_sequence<int, N...>) {
  (context.Add(std::make_shared<Numbered<N>>()), ...);
}

void BM_AutowiredByMemberSearchAmong16(benchmark::State& state) {
  auto context = GlobalCoreContext::Instance()->Create();
  // Fifteen Numbered members plus the DerivedTarget make the sixteen the name refers to.
  AddNumbered(*context, std::make_integer_sequence<int, 15>());
  context->Add(std::make_shared<DerivedTarget>());
  CurrentScope scope(context);
  for (auto _ : state) {
    Autowired<TargetKind> slot;  // no exact key: found by the run-time type test
    benchmark::DoNotOptimize(slot.get());
  }
}
BENCHMARK(BM_AutowiredByMemberSearchAmong16);

// Only the Add is timed; building the context, the pending slots and the teardown are paused out.
// Arg 0 against Arg 100 shows what 100 waiting Autowired<Missing> slots add to an unrelated Add.
void BM_AddWithPendingSlots(benchmark::State& state) {
  const int pending = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto context = GlobalCoreContext::Instance()->Create();
    std::vector<std::unique_ptr<Autowired<Missing>>> slots;
    {
      // The slots are built while the context is current; the scope closes before Add, restoring
      // the previous context.
      CurrentScope scope(context);
      for (int i = 0; i < pending; ++i) slots.push_back(std::make_unique<Autowired<Missing>>());
    }
    auto object = std::make_shared<Filler>();
    state.ResumeTiming();
    context->Add(object);
    state.PauseTiming();
    slots.clear();
    context.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddWithPendingSlots)->Arg(0)->Arg(100);

// The child handle goes out of scope at the end of each iteration, so the timed body covers its
// creation and the release of that handle.
void BM_ChildCreateAndDestroy(benchmark::State& state) {
  auto parent = GlobalCoreContext::Instance()->Create();
  for (auto _ : state) {
    auto child = parent->Create();
    benchmark::DoNotOptimize(child.get());
  }
}
BENCHMARK(BM_ChildCreateAndDestroy);

// Does nothing, so the measured time is the queue's own cost.
class EmptyItem : public DispatchThunkBase {
 public:
  void operator()() override {}
};

// The using declaration makes the base's Enqueue callable from the benchmark.
class BenchQueue : public DispatchQueue {
 public:
  using DispatchQueue::Enqueue;
  bool IsActive() const override { return false; }
};

void BM_EnqueueAndTryDispatchEmptyItem(benchmark::State& state) {
  BenchQueue queue;
  for (auto _ : state) {
    queue.Enqueue(std::make_unique<EmptyItem>());
    benchmark::DoNotOptimize(queue.TryDispatch());
  }
}
BENCHMARK(BM_EnqueueAndTryDispatchEmptyItem);

}  // namespace

BENCHMARK_MAIN();
