// Receivers and managers up the tree, snooping, bolts, exception filters
// called directly, and the dumps.
#include "runtime/Autowired.h"
#include "runtime/BoltBase.h"
#include "runtime/CoreThread.h"
#include "runtime/EventManagerBase.h"
#include "runtime/ExceptionFilter.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rt_test::ScopedCurrent;

// Keeps the receivers it is given as raw pointers in a set, so `count` reads 0 or 1 and a repeated
// add collapses. Removal erases the entry, which lets a test see the set empty again once a
// receiver's context is gone.
class RecordingManager : public Object, public EventManagerBase {
 public:
  void NotifyContextTeardown() override {}
  void AddReceiver(const std::shared_ptr<EventReceiver>& r) override { receivers.insert(r.get()); }
  void RemoveReceiver(const std::shared_ptr<EventReceiver>& r) override { receivers.erase(r.get()); }
  std::set<EventReceiver*> receivers;
};

// A receiver that is also a context member, so it binds to the context current at its construction
// and is checked by the member rule when snooping.
class MemberReceiver : public ContextMember, public EventReceiver {};
// Distinct types matter: the snoop test registers `PlainReceiver` in an ancestor but never
// `UnregisteredReceiver`, so the two take opposite sides of the generic-type rule.
class PlainReceiver : public EventReceiver {};
class UnregisteredReceiver : public EventReceiver {};

class EventsTest : public ::testing::Test {
 protected:
  // Member initializers have already built top, mid and leaf when this body runs. One manager goes
  // into top and one into mid, in that order, which fixes the index meaning of `managers`; leaf
  // gets none.
  EventsTest() {
    for (auto& context : {top, mid}) {
      auto manager = std::make_shared<RecordingManager>();
      context->Add(manager);
      managers.push_back(manager);
    }
  }

  std::shared_ptr<MemberReceiver> MemberOf(const std::shared_ptr<CoreContext>& context) {
    // Making the context current first binds the new member to it; the previous current context
    // comes back when `current` leaves scope.
    ScopedCurrent current(context);
    auto member = std::make_shared<MemberReceiver>();
    context->Add(member);
    return member;
  }

  std::shared_ptr<CoreContext> top = GlobalCoreContext::Instance()->Create();
  std::shared_ptr<CoreContext> mid = top->Create();
  std::shared_ptr<CoreContext> leaf = mid->Create();
  std::vector<std::shared_ptr<RecordingManager>> managers;  // top's, mid's
};

TEST_F(EventsTest, ReceiverReachesEveryAncestorsManagersUntilItsContextDies) {
  auto receiver = MemberOf(leaf);
  EXPECT_EQ(managers[0]->receivers.count(receiver.get()), 1u);
  EXPECT_EQ(managers[1]->receivers.count(receiver.get()), 1u);

  // A manager added later is handed the receivers already there.
  auto late = std::make_shared<RecordingManager>();
  mid->Add(late);
  EXPECT_EQ(late->receivers.count(receiver.get()), 1u);

  // This is the fixture's only reference to leaf. Dropping it destroys the context and takes its
  // receiver out of every ancestor's managers, the late one included.
  leaf.reset();
  EXPECT_TRUE(managers[0]->receivers.empty());
  EXPECT_TRUE(managers[1]->receivers.empty());
  EXPECT_TRUE(late->receivers.empty());
}

TEST_F(EventsTest, SnoopingIsAllowedOnlyFromAStrictAncestor) {
  auto leafManager = std::make_shared<RecordingManager>();
  leaf->Add(leafManager);

  // A member of top snoops its grandchild.
  auto snooper = MemberOf(top);
  // The snooper reaches leaf's manager and mid's, the managers between the target and the
  // snooper's own context.
  leaf->Snoop(snooper);
  EXPECT_EQ(leafManager->receivers.count(snooper.get()), 1u);
  EXPECT_EQ(managers[1]->receivers.count(snooper.get()), 1u);

  // A generic object whose type an ancestor has registered.
  auto plain = std::make_shared<PlainReceiver>();
  // Registering the type in mid, a strict ancestor of leaf, is what lets an object that is not a
  // context member snoop leaf.
  mid->Add(plain);
  EXPECT_NO_THROW(leaf->Snoop(plain));
  EXPECT_EQ(leafManager->receivers.count(plain.get()), 1u);

  const std::string memberError = "A context member attempted to snoop a context which was not a child context";
  const std::string genericError = "A generic type attempted to snoop a context which was not a child context";
  struct Case {
    const char* what;
    std::shared_ptr<CoreContext> target;
    std::shared_ptr<EventReceiver> receiver;
    std::string error;
  };
  // Members and generic objects fail with different texts. A generic type counts only when an
  // ancestor above the target registered it, so registering it in the target alone is not enough.
  // The root has no ancestor, so nothing can snoop it.
  const Case cases[] = {
      {"member of its own context", mid, MemberOf(mid), memberError},
      {"member of a descendant", mid, MemberOf(leaf), memberError},
      {"generic type registered only in the target", leaf,
       [&] {
         // This lambda runs while the array is built, so r is already in leaf before the loop
         // starts.
         auto r = std::make_shared<UnregisteredReceiver>();
         leaf->Add(r);
         return r;
       }(),
       genericError},
      {"generic type registered nowhere", leaf, std::make_shared<UnregisteredReceiver>(), genericError},
      {"anything snooping the root", GlobalCoreContext::Instance(), std::make_shared<PlainReceiver>(), genericError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.target->Snoop(c.receiver);
      ADD_FAILURE() << "snoop accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

class RecordingBolt : public BoltBase {
 public:
  explicit RecordingBolt(std::string name) : m_name(std::move(name)) {}
  std::string GetContextName() const override { return m_name; }
  // Records which context is current during the call; the test expects the announced one.
  void ContextCreated() override { seen.push_back(CoreContext::GetCurrent()); }
  std::vector<std::shared_ptr<CoreContext>> seen;

 private:
  std::string m_name;
};

TEST_F(EventsTest, AnnouncedContextReachesBoltsOfThatNameDownTheTree) {
  auto topBolt = std::make_shared<RecordingBolt>("X");
  auto leafBolt = std::make_shared<RecordingBolt>("X");
  auto otherBolt = std::make_shared<RecordingBolt>("Y");
  top->Add(topBolt);
  leaf->Add(leafBolt);
  mid->Add(otherBolt);
  {
    // A dead child on the way is skipped.
    auto dead = mid->Create();
    // This child of mid dies at the closing brace. The walk down the tree must pass it without
    // calling its bolt.
    dead->Add(std::make_shared<RecordingBolt>("X"));
  }

  auto announced = top->Create();
  const std::shared_ptr<CoreContext> before = CoreContext::GetCurrent();
  // From top, the announcement reaches the bolts named "X" in top and in leaf, two levels down.
  // Mid's bolt is named "Y" and is not called.
  top->AnnounceNamedContext("X", announced);
  EXPECT_EQ(topBolt->seen, (std::vector<std::shared_ptr<CoreContext>>{announced}));
  EXPECT_EQ(leafBolt->seen, (std::vector<std::shared_ptr<CoreContext>>{announced}));
  EXPECT_TRUE(otherBolt->seen.empty());
  EXPECT_EQ(CoreContext::GetCurrent(), before);
}

class TestFilter : public ExceptionFilter {
 public:
  explicit TestFilter(bool handles) : m_handles(handles) {}
  void Filter(const std::function<void()>& rethrow) override { Inspect(rethrow); }
  void FilterFiring(const std::function<void()>& rethrow, EventManagerBase* manager,
                    EventReceiver* receiver) override {
    firingManager = manager;
    firingReceiver = receiver;
    Inspect(rethrow);
  }
  std::string seen;
  EventManagerBase* firingManager = nullptr;
  EventReceiver* firingReceiver = nullptr;

 private:
  // Calls `rethrow` to read the text of the exception being filtered. A filter that returns counts
  // as handling it; throwing "not mine" passes. The passing case shows that this logic_error never
  // reaches the caller and the original is rethrown.
  void Inspect(const std::function<void()>& rethrow) {
    try {
      rethrow();
    } catch (const std::exception& e) {
      seen = e.what();
    }
    if (!m_handles) throw std::logic_error("not mine");
  }
  bool m_handles;
};
class PassingFilter : public TestFilter {
 public:
  PassingFilter() : TestFilter(false) {}
};
class HandlingFilter : public TestFilter {
 public:
  HandlingFilter() : TestFilter(true) {}
};

// Throws "original", offers it to `context`'s filters as the firing variant
// or not, and reports what came out.
std::string Offer(CoreContext& context, bool firing, EventManagerBase* manager = nullptr,
                  EventReceiver* receiver = nullptr) {
  try {
    try {
      throw std::out_of_range("original");
    } catch (...) {
      // The filter call sits inside the catch block so an exception is active for the filters to
      // rethrow. The outer handlers tell the original coming back apart from anything else, and a
      // normal return means "handled".
      if (firing)
        context.FilterFiringException(manager, receiver);
      else
        context.FilterException();
    }
  } catch (const std::out_of_range& e) {
    return std::string("rethrown ") + e.what();
  } catch (...) {
    return "something else";
  }
  return "handled";
}

TEST_F(EventsTest, FiltersHandleWhenAtLeastOneReturns) {
  for (bool firing : {false, true}) {
    SCOPED_TRACE(firing ? "firing" : "plain");
    auto context = top->Create();
    EXPECT_EQ(Offer(*context, firing), "rethrown original");

    auto passing = std::make_shared<PassingFilter>();
    context->Add(passing);
    EXPECT_EQ(Offer(*context, firing), "rethrown original");
    EXPECT_EQ(passing->seen, "original");

    auto handling = std::make_shared<HandlingFilter>();
    context->Add(handling);
    // These are never used as a manager or receiver. Only their addresses are passed, to check
    // that the firing variant hands them to the filter unchanged.
    RecordingManager manager;
    PlainReceiver receiver;
    EXPECT_EQ(Offer(*context, firing, &manager, &receiver), "handled");
    EXPECT_EQ(handling->seen, "original");
    if (firing) {
      EXPECT_EQ(handling->firingManager, &manager);
      EXPECT_EQ(handling->firingReceiver, &receiver);
    }
  }
}

TEST_F(EventsTest, FreeFilterFiringExceptionUsesTheCurrentContext) {
  auto context = top->Create();
  auto handling = std::make_shared<HandlingFilter>();
  context->Add(handling);
  auto attempt = [] {
    try {
      try {
        throw std::out_of_range("original");
      } catch (...) {
        // The free function takes its filters from the thread's current context, not from any
        // context passed in.
        FilterFiringException(nullptr, nullptr);
      }
    } catch (const std::out_of_range&) {
      return false;
    }
    return true;
  };
  EXPECT_FALSE(attempt());  // the current context has no filter
  ScopedCurrent current(context);
  EXPECT_TRUE(attempt());
}

// Brings in CoreThread's constructors so threads can be made with and without a name.
class NamedThread : public CoreThread {
 public:
  using CoreThread::CoreThread;
};

TEST_F(EventsTest, DumpsListMembersAndThreads) {
  auto context = top->Create();
  ScopedCurrent current(context);
  auto member = std::make_shared<rt_test::Other>();
  context->Add(member);

  std::ostringstream members;
  // The cast picks the member listing: one line per member, with the type name and the hex address
  // after "0x". Streaming the context itself (below) lists its threads instead.
  members << static_cast<const Autowirer&>(*context);
  std::ostringstream expected;
  expected << typeid(rt_test::Other).name() << " 0x" << std::hex << reinterpret_cast<std::uintptr_t>(member.get())
           << "\n";
  EXPECT_EQ(members.str(), expected.str());

  auto unnamed = std::make_shared<NamedThread>();
  auto named = std::make_shared<NamedThread>("worker");
  context->Add(unnamed);
  context->Add(named);
  std::ostringstream threads;
  threads << *context;
  const std::string text = threads.str();
  std::ostringstream unnamedLine, namedLine;
  unnamedLine << "Thread " << static_cast<const void*>(unnamed.get()) << " (no name)\n";
  namedLine << "Thread " << static_cast<const void*>(named.get()) << " worker\n";
  EXPECT_NE(text.find(unnamedLine.str()), std::string::npos) << text;
  EXPECT_NE(text.find(namedLine.str()), std::string::npos) << text;
  // An unnamed thread prints "(no name)". Both threads are listed, and the one added first comes
  // first.
  EXPECT_LT(text.find(unnamedLine.str()), text.find(namedLine.str()));
}

}  // namespace
