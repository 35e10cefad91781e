// The root context and the one process-wide object the client library keeps in
// it, under concurrent first use. The root is process-wide, so this test has an
// executable of its own; its cases hold whatever ran before them.
#include "runtime/Autowired.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

// Stands in for the client library's link manager: a global-namespace context
// member created once, in the root.
class LinkManagerStandIn : public ContextMember {
 public:
  LinkManagerStandIn() { ++constructed; }
  static inline std::atomic<int> constructed{0};
};

namespace {

using rt_test::ScopedCurrent;

// The start-up step as the link controller registry performs it: run once per
// process, even when several threads arrive first; construct the slot with the
// root current and restore the caller's context afterwards, also on failure.
void EnsureGlobalStandIn() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::shared_ptr<CoreContext> root = GlobalCoreContext::Instance();
    ScopedCurrent current(root);
    AutoRequired<LinkManagerStandIn> slot;
  });
}

TEST(GlobalContext, ConcurrentFirstUseMakesOneRootAndOneObject) {
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::vector<std::shared_ptr<GlobalCoreContext>> roots(kThreads);
  std::vector<std::shared_ptr<LinkManagerStandIn>> found(kThreads);
  std::vector<int> restored(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      if (i % 2) {
        roots[i] = GlobalCoreContext::Instance();
        // A thread working in a context of its own gets it back.
        auto own = roots[i]->Create();
        ScopedCurrent current(own);
        EnsureGlobalStandIn();
        restored[i] = CoreContext::GetCurrent() == own;
        Autowired<LinkManagerStandIn> slot;  // found from below the root
        found[i] = slot;
      } else {
        EnsureGlobalStandIn();
        roots[i] = GlobalCoreContext::Instance();
        restored[i] = CoreContext::GetCurrent() == roots[i];
        Autowired<LinkManagerStandIn> slot;
        found[i] = slot;
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();

  EXPECT_EQ(LinkManagerStandIn::constructed, 1);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(roots[i], roots[0]);
    ASSERT_TRUE(found[i]);
    EXPECT_EQ(found[i], found[0]);
    EXPECT_TRUE(restored[i]);
  }
  EXPECT_EQ(found[0]->LockContext(), roots[0]);

  // The root holds exactly that one object.
  std::ostringstream dump, expected;
  roots[0]->DumpMembers(dump);
  expected << typeid(LinkManagerStandIn).name() << " 0x" << std::hex
           << reinterpret_cast<std::uintptr_t>(found[0].get()) << "\n";
  EXPECT_EQ(dump.str(), expected.str());
}

TEST(GlobalContext, LaterThreadsFindTheObjectWithoutAContextOfTheirOwn) {
  EnsureGlobalStandIn();
  const std::shared_ptr<CoreContext> root = GlobalCoreContext::Instance();
  std::vector<std::shared_ptr<LinkManagerStandIn>> found(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_EQ(CoreContext::GetCurrent(), root);
      Autowired<LinkManagerStandIn> slot;
      found[i] = slot;
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : found) {
    ASSERT_TRUE(f);
    EXPECT_EQ(f, found[0]);
  }
  EXPECT_EQ(LinkManagerStandIn::constructed, 1);
  // Running the step again changes nothing.
  EnsureGlobalStandIn();
  EXPECT_EQ(LinkManagerStandIn::constructed, 1);
}

}  // namespace
