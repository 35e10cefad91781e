// Slots, insertions and the context tree used from several threads at once.
#include "runtime/Autowired.h"
#include "runtime/BoltBase.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using rt_test::Base;
using rt_test::Other;
using rt_test::ScopedCurrent;

// Releases the threads of a test together.
class StartLine {
 public:
  void Go() { m_go = true; }
  void Wait() const {
    while (!m_go) std::this_thread::yield();
  }

 private:
  std::atomic<bool> m_go{false};
};

TEST(Races, SlotsBuiltWhileTheirTypeArrivesAreAllFilled) {
  // Many short rounds, so that the insertion often lands between a slot's
  // failed lookup and its deferral. A deep chain of ancestors holding other
  // objects makes that lookup long: the insertion into the slot's own context
  // happens while the slot's thread still searches the ancestors.
  constexpr int kRounds = 300;
  constexpr int kSlots = 64;
  constexpr int kDepth = 32;
  auto ancestor = GlobalCoreContext::Instance()->Create();
  for (int level = 0; level < kDepth; ++level) {
    ancestor->Add(std::make_shared<Other>());
    ancestor = ancestor->Create();
  }
  int empty = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto context = ancestor->Create();
    std::vector<std::unique_ptr<Autowired<Base>>> slots(kSlots);
    std::atomic<int> built{0};
    auto base = std::make_shared<Base>();
    StartLine line;
    std::thread builder([&] {
      ScopedCurrent current(context);
      line.Wait();
      for (int i = 0; i < kSlots; ++i) {
        slots[i] = std::make_unique<Autowired<Base>>();
        built.store(i + 1, std::memory_order_relaxed);
      }
    });
    std::thread adder([&] {
      line.Wait();
      while (built.load(std::memory_order_relaxed) < kSlots / 2) {
      }
      context->Add(base);
    });
    line.Go();
    builder.join();
    adder.join();
    for (const auto& slot : slots) {
      if (!slot->IsAutowired())
        ++empty;
      else
        ASSERT_EQ(*slot, base);
    }
  }
  EXPECT_EQ(empty, 0) << "slots deferred while their object arrived were never filled";
}

TEST(Races, SlotsDestroyedWhileAnotherThreadResolvesThem) {
  auto context = GlobalCoreContext::Instance()->Create();
  std::atomic<int> callbacks{0};
  std::atomic<bool> done{false};
  StartLine line;
  std::thread churn([&] {
    ScopedCurrent current(context);
    line.Wait();
    for (int i = 0; i < 10000; ++i) {
      Autowired<Base> slot;
      slot.ObserveAutowiring([&] { ++callbacks; });
    }
    done = true;
  });
  std::thread resolver([&] {
    line.Wait();
    for (int i = 0; !done; ++i) {
      // Every insertion resolves; a bare resolution does the same work without
      // growing the registry, which every lookup scans.
      if (i % 256 == 0 && i < 256 * 64)
        context->Add(std::make_shared<Other>());
      else
        context->ResolveDeferred();
    }
  });
  line.Go();
  churn.join();
  resolver.join();
  EXPECT_NO_THROW(context->Add(std::make_shared<Base>()));
  EXPECT_EQ(callbacks, 0);
}

TEST(Races, SlotsResolvedOnOneThreadAndDroppedOnAnother) {
  // The inserting thread fills slots while their owner drops them as soon as
  // they are full.
  auto context = GlobalCoreContext::Instance()->Create();
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    auto child = context->Create();
    std::vector<std::unique_ptr<Autowired<Base>>> slots;
    {
      ScopedCurrent current(child);
      for (int i = 0; i < 50; ++i) slots.push_back(std::make_unique<Autowired<Base>>());
    }
    StartLine line;
    std::thread dropper([&] {
      line.Wait();
      for (auto& slot : slots) slot.reset();
    });
    std::thread adder([&] {
      line.Wait();
      child->Add(std::make_shared<Base>());
    });
    line.Go();
    dropper.join();
    adder.join();
  }
}

class CountingBolt : public BoltBase {
 public:
  std::string GetContextName() const override { return "X"; }
  void ContextCreated() override { ++count; }
  std::atomic<int> count{0};
};

TEST(Races, ChildrenComeAndGoWhileTheTreeIsWalked) {
  auto parent = GlobalCoreContext::Instance()->Create();
  auto bolt = std::make_shared<CountingBolt>();
  parent->Add(bolt);
  std::atomic<int> finished{0};
  constexpr int kThreads = 8;
  StartLine line;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      line.Wait();
      for (int i = 0; i < 1000; ++i) {
        auto child = parent->Create();
        auto grandchild = child->Create();
        if ((i + t) % 2) {
          child.reset();  // the grandchild keeps it; it dies with the grandchild
          grandchild.reset();
        } else {
          grandchild.reset();
          child.reset();
        }
      }
      ++finished;
    });
  }
  std::thread walker([&] {
    line.Wait();
    auto announced = parent->Create();
    // At least one walk: on a loaded machine the workers may all be done
    // before this thread first runs.
    do {
      parent->AnnounceNamedContext("X", announced);
      std::ostringstream dump;
      parent->DumpThreads(dump);
    } while (finished < kThreads);
  });
  line.Go();
  for (auto& w : workers) w.join();
  walker.join();
  EXPECT_GE(bolt->count, 1);
  std::weak_ptr<CoreContext> weak = parent;
  bolt.reset();
  parent.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(Races, LookupsFromManyThreadsSeeTheSameObject) {
  auto top = GlobalCoreContext::Instance()->Create();
  auto leaf = top->Create()->Create();
  auto base = std::make_shared<Base>();
  top->Add(base);
  StartLine line;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      ScopedCurrent current(leaf);
      line.Wait();
      for (int i = 0; i < 2000; ++i) {
        Autowired<Base> slot;
        if (slot != base) ++mismatches;
      }
    });
  }
  line.Go();
  for (auto& r : readers) r.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
