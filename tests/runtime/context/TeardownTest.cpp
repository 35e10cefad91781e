// Context lifetime: the order of teardown steps and dropping a tree in either
// order.
#include "runtime/Autowired.h"
#include "runtime/EventManagerBase.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rt_test::Base;
using rt_test::ScopedCurrent;

using Log = std::vector<std::string>;

// Writes "notify" and "destroy" entries into a log held by reference. Each test declares the log
// before the contexts, so it outlives every member that writes to it.
class LoggingMember : public ContextMember {
 public:
  LoggingMember(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  ~LoggingMember() override { m_log.push_back("destroy " + m_name); }
  void NotifyContextTeardown() override { m_log.push_back("notify " + m_name); }

 private:
  Log& m_log;
  std::string m_name;
};

class LoggingManager : public Object, public EventManagerBase {
 public:
  explicit LoggingManager(Log& log) : m_log(log) {}
  // The only entry a manager writes. It places the manager step between member notification and
  // destruction.
  void NotifyContextTeardown() override { m_log.push_back("manager teardown"); }
  void AddReceiver(const std::shared_ptr<EventReceiver>&) override {}
  void RemoveReceiver(const std::shared_ptr<EventReceiver>&) override {}

 private:
  Log& m_log;
};

// Gives the first position of `entry`, or -1 when it is absent.
std::ptrdiff_t IndexOf(const Log& log, const std::string& entry) {
  auto it = std::find(log.begin(), log.end(), entry);
  return it == log.end() ? -1 : it - log.begin();
}

TEST(Teardown, StepsRunInOrder) {
  Log log;
  std::unique_ptr<Autowired<Base>> slot;
  std::weak_ptr<CoreContext> weak;
  {
    // Within this block, `current` is destroyed before `context`, so the previous current context
    // is restored before the last reference drops and teardown runs at the closing brace.
    auto context = GlobalCoreContext::Instance()->Create();
    weak = context;
    ScopedCurrent current(context);
    context->Add(std::make_shared<LoggingMember>(log, "a"));
    context->Add(std::make_shared<LoggingMember>(log, "b"));
    context->Add(std::make_shared<LoggingManager>(log));
    slot = std::make_unique<Autowired<Base>>();
    slot->ObserveAutowiring([&] { log.push_back("callback"); });
    // Assigning through the shared pointer fills the slot without the context knowing. The
    // observer stays pending and runs at teardown, after the members are destroyed.
    static_cast<std::shared_ptr<Base>&>(*slot) = std::make_shared<Base>();
  }
  ASSERT_TRUE(weak.expired());
  ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
  // Members are told first (in no fixed order), then managers, then the
  // registered objects go, then pending callbacks of filled slots run.
  const auto notifyA = IndexOf(log, "notify a"), notifyB = IndexOf(log, "notify b");
  const auto manager = IndexOf(log, "manager teardown");
  const auto destroyA = IndexOf(log, "destroy a"), destroyB = IndexOf(log, "destroy b");
  const auto callback = IndexOf(log, "callback");
  EXPECT_LT(std::max(notifyA, notifyB), manager);
  EXPECT_LT(manager, std::min(destroyA, destroyB));
  EXPECT_LT(std::max(destroyA, destroyB), callback);
}

TEST(Teardown, TreeDiesInEitherDropOrder) {
  struct Case {
    const char* order;
    bool parentFirst;
  };
  for (const Case c : {Case{"child first", false}, Case{"parent first", true}}) {
    SCOPED_TRACE(c.order);
    auto top = GlobalCoreContext::Instance()->Create();
    auto parent = top->Create();
    auto child = parent->Create();
    Log log;
    parent->Add(std::make_shared<LoggingMember>(log, "parent's"));
    child->Add(std::make_shared<LoggingMember>(log, "child's"));
    std::weak_ptr<CoreContext> weakParent = parent, weakChild = child;
    // Dropping the parent first leaves it alive through the child's reference. Releasing the child
    // then destroys both, child first.
    if (c.parentFirst) {
      parent.reset();
      EXPECT_FALSE(weakParent.expired());  // the child holds it
      child.reset();
    } else {
      child.reset();
      EXPECT_FALSE(weakParent.expired());
      EXPECT_TRUE(weakChild.expired());
      parent.reset();
    }
    EXPECT_TRUE(weakChild.expired());
    EXPECT_TRUE(weakParent.expired());
    // Each member is notified and then destroyed with nothing in between. The child's member is
    // gone before the parent's teardown starts, whichever handle was dropped first.
    EXPECT_EQ(IndexOf(log, "destroy child's"), IndexOf(log, "notify child's") + 1);
    EXPECT_LT(IndexOf(log, "destroy child's"), IndexOf(log, "notify parent's"));
    // The surviving top can still make and lose children.
    EXPECT_NO_THROW(top->Create());
  }
}

}  // namespace
