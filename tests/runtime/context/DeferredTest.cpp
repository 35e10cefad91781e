// Slots that wait for their object: deferral, observation callbacks, slots that
// die first, and failing callbacks.
#include "runtime/Autowired.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using rt_test::Base;
using rt_test::Other;
using rt_test::ScopedCurrent;

class DeferredTest : public ::testing::Test {
 protected:
  std::shared_ptr<CoreContext> top = GlobalCoreContext::Instance()->Create();
  std::shared_ptr<CoreContext> mid = top->Create();
  std::shared_ptr<CoreContext> leaf = mid->Create();
};

TEST_F(DeferredTest, SlotWaitsForAnInsertionIntoItsOwnContext) {
  ScopedCurrent current(leaf);
  Autowired<Base> slot;
  EXPECT_FALSE(slot.IsAutowired());

  std::vector<int> calls;
  slot.ObserveAutowiring([&] { calls.push_back(1); });
  slot.ObserveAutowiring([&] { calls.push_back(2); });

  // An insertion into an ancestor does not resolve the leaf's slots...
  auto base = std::make_shared<Base>();
  mid->Add(base);
  EXPECT_FALSE(slot.IsAutowired());
  EXPECT_TRUE(calls.empty());

  // ...the next insertion of anything into the leaf does.
  leaf->Add(std::make_shared<Other>());
  EXPECT_EQ(slot, base);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));

  // The entry is gone: callbacks ran once, and the slot can be deferred anew
  // only when empty.
  leaf->Add(std::make_shared<Other>());
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(DeferredTest, SlotIsFilledWhenItsTypeArrivesInItsContext) {
  ScopedCurrent current(leaf);
  Autowired<Base> slot;
  AutoRequired<Base> creator;  // creates one in leaf, which fills the first slot
  EXPECT_TRUE(slot.IsAutowired());
  EXPECT_EQ(slot, creator);
}

TEST_F(DeferredTest, MisuseReportsTheFixedErrors) {
  ScopedCurrent current(leaf);
  Autowired<Base> slot;
  try {
    leaf->Defer(slot);
    ADD_FAILURE() << "a second deferral was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "A slot is being autowired, but a deferred instance already exists at this location");
  }

  // A context whose chain holds no entry for the slot (a sibling of the leaf).
  auto sibling = mid->Create();
  try {
    sibling->ObserveSlot(slot, [] {});
    ADD_FAILURE() << "observing a slot unknown to the chain was accepted";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "An attempt was made to observe a principal not in this context");
  }

  // A filled slot is neither deferred again nor observed later: callbacks run
  // at once, and an empty one fails there.
  leaf->Add(std::make_shared<Base>());
  ASSERT_TRUE(slot.IsAutowired());
  EXPECT_NO_THROW(leaf->Defer(slot));
  int calls = 0;
  slot.ObserveAutowiring([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(slot.ObserveAutowiring(std::function<void()>()), std::bad_function_call);
}

TEST_F(DeferredTest, CallbacksMayAddToTheContextTheyObserve) {
  ScopedCurrent current(leaf);
  Autowired<Base> slot;
  int added = 0;
  // Pending: runs while the insertion resolves.
  slot.ObserveAutowiring([&] {
    leaf->Add(std::make_shared<Other>());
    ++added;
  });
  leaf->Add(std::make_shared<Base>());
  ASSERT_EQ(added, 1);

  // Filled: runs at once.
  rt_test::MustReturn("a callback adding to its context", [&] {
    slot.ObserveAutowiring([&] {
      leaf->Add(std::make_shared<Other>());
      ++added;
    });
  });
  EXPECT_EQ(added, 2);
}

TEST_F(DeferredTest, DeadSlotsLeaveNoEntryBehind) {
  ScopedCurrent current(leaf);
  int calls = 0;
  // The same stack address over and over: a stale entry would trip the next
  // slot's deferral.
  for (int i = 0; i < 1000; ++i) {
    Autowired<Base> slot;
    slot.ObserveAutowiring([&] { ++calls; });
  }
  EXPECT_NO_THROW(leaf->Add(std::make_shared<Base>()));
  EXPECT_EQ(calls, 0);
}

TEST_F(DeferredTest, DeferringASlotWhoseObjectIsThereFillsItAtOnce) {
  // No entry is stored to wait for an insertion that has already happened.
  ScopedCurrent current(leaf);
  Autowired<Base> slot;
  auto base = std::make_shared<Base>();
  top->Add(base);
  ASSERT_FALSE(slot.IsAutowired()) << "an insertion into an ancestor leaves the leaf's slot";
  top->Defer(slot);
  EXPECT_EQ(slot, base);
}

TEST_F(DeferredTest, EntryOfADeadSlotIsReplacedByANewSlotAtItsAddress) {
  // A slot deferred in two contexts leaves, when it dies, an entry in the one
  // it deferred in first. A new slot built at the same address in that
  // context must not be mistaken for it.
  ScopedCurrent current(leaf);
  std::aligned_storage_t<sizeof(Autowired<Base>), alignof(Autowired<Base>)> storage;
  int calls = 0;

  auto* first = new (&storage) Autowired<Base>;
  first->ObserveAutowiring([&] { ++calls; });
  top->Defer(*first);
  first->~Autowired<Base>();

  auto* second = new (&storage) Autowired<Base>;
  EXPECT_FALSE(second->IsAutowired());
  int secondCalls = 0;
  second->ObserveAutowiring([&] { ++secondCalls; });
  leaf->Add(std::make_shared<Base>());
  EXPECT_TRUE(second->IsAutowired());
  EXPECT_EQ(secondCalls, 1);
  EXPECT_EQ(calls, 0);
  second->~Autowired<Base>();
}

TEST_F(DeferredTest, FailingCallbacksReachTheInserterAfterEveryEntryIsDone) {
  ScopedCurrent current(leaf);
  Autowired<Base> a;
  Autowired<Base> b;
  std::vector<std::string> ran;
  a.ObserveAutowiring([&] { ran.push_back("a1"); });
  a.ObserveAutowiring(std::function<void()>());  // runs first, fails
  b.ObserveAutowiring([&] {
    ran.push_back("b1");
    throw std::runtime_error("second failure");
  });

  auto base = std::make_shared<Base>();
  EXPECT_THROW(leaf->Add(base), std::bad_function_call);
  // Registered and delivered all the same; every other callback ran.
  EXPECT_EQ(leaf->FindMember<Base>(), base);
  EXPECT_EQ(a, base);
  EXPECT_EQ(b, base);
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1"}));
}

TEST_F(DeferredTest, FailingCallbackAtTeardownIsDropped) {
  auto context = top->Create();
  std::weak_ptr<CoreContext> weak = context;
  int calls = 0;
  std::unique_ptr<Autowired<Base>> slot;  // outlives the context
  {
    ScopedCurrent current(context);
    slot = std::make_unique<Autowired<Base>>();
  }
  slot->ObserveAutowiring([&] {
    ++calls;
    throw std::runtime_error("from teardown");
  });
  // Filled behind the context's back, through the shared pointer itself.
  static_cast<std::shared_ptr<Base>&>(*slot) = std::make_shared<Base>();
  context.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(calls, 1);
}

TEST_F(DeferredTest, CreateAndObserveOnADeadContextReportTearingDown) {
  auto context = top->Create();
  std::unique_ptr<Autowired<Base>> slot;
  {
    ScopedCurrent current(context);
    slot = std::make_unique<Autowired<Base>>();
  }
  context.reset();
  const std::string tearingDown = "Attempted to autowire in a context that is tearing down";
  try {
    slot->Create();
    ADD_FAILURE() << "Create on a dead context succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), tearingDown);
  }
  // The new object stays in the slot, registered nowhere.
  EXPECT_TRUE(slot->IsAutowired());
  try {
    slot->ObserveAutowiring([] {});
    ADD_FAILURE() << "observing on a dead context succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), tearingDown);
  }
}

}  // namespace
