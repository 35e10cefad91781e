// Lookup by type up the context tree, the member search, AutoRequired and
// registration errors.
#include "runtime/Autowired.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using rt_test::Base;
using rt_test::Derived;
using rt_test::Other;
using rt_test::ScopedCurrent;

struct Plain {
  int value = 7;
};
struct PolyBase {
  virtual ~PolyBase() = default;
};
struct PolyDerived : PolyBase {};

// top -> mid -> leaf under the root. Nothing is registered in the root: it is
// shared by every test of the process.
class AutowiringTest : public ::testing::Test {
 protected:
  template <class T>
  static std::shared_ptr<T> Lookup(const std::shared_ptr<CoreContext>& context) {
    ScopedCurrent current(context);
    Autowired<T> slot;
    return slot;
  }

  std::shared_ptr<CoreContext> top = GlobalCoreContext::Instance()->Create();
  std::shared_ptr<CoreContext> mid = top->Create();
  std::shared_ptr<CoreContext> leaf = mid->Create();
};

template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

const char* const kAmbiguous = "An autowiring operation resulted in an ambiguous match";

TEST_F(AutowiringTest, LookupFindsNearestContextUpTheChain) {
  auto topBase = std::make_shared<Base>();
  top->Add(topBase);
  EXPECT_EQ(Lookup<Base>(top), topBase);
  EXPECT_EQ(Lookup<Base>(mid), topBase);
  EXPECT_EQ(Lookup<Base>(leaf), topBase);

  auto midBase = std::make_shared<Base>();
  mid->Add(midBase);
  EXPECT_EQ(Lookup<Base>(top), topBase);
  EXPECT_EQ(Lookup<Base>(mid), midBase);
  EXPECT_EQ(Lookup<Base>(leaf), midBase);

  // A sibling of mid sees only top's.
  EXPECT_EQ(Lookup<Base>(top->Create()), topBase);
}

TEST_F(AutowiringTest, DerivedIsFoundForItsBaseOnlyByMemberSearch) {
  auto derived = std::make_shared<Derived>();
  mid->Add(derived);
  EXPECT_EQ(Lookup<Derived>(leaf), derived);
  EXPECT_EQ(mid->FindMember<Base>(), derived);
  EXPECT_EQ(Lookup<Base>(leaf), derived);

  // An exact Base further up loses to the member search of the nearer context.
  top->Add(std::make_shared<Base>());
  EXPECT_EQ(Lookup<Base>(leaf), derived);
  // A context without a match by either rule defers to its parent.
  EXPECT_EQ(Lookup<Base>(leaf), Lookup<Base>(mid));
}

TEST_F(AutowiringTest, TwoCandidatesInOneContextAreAmbiguousFromThereDown) {
  struct Case {
    const char* what;
    std::function<void(CoreContext&)> fill;
    std::function<void(const std::shared_ptr<CoreContext>&)> lookup;
  };
  const Case cases[] = {
      {"two exact Base",
       [](CoreContext& c) {
         c.Add(std::make_shared<Base>());
         c.Add(std::make_shared<Base>());
       },
       [](const std::shared_ptr<CoreContext>& c) { Lookup<Base>(c); }},
      {"two Derived, looked up as Derived",
       [](CoreContext& c) {
         c.Add(std::make_shared<Derived>());
         c.Add(std::make_shared<Derived>());
       },
       [](const std::shared_ptr<CoreContext>& c) { Lookup<Derived>(c); }},
      {"two Derived, looked up as Base (member search)",
       [](CoreContext& c) {
         c.Add(std::make_shared<Derived>());
         c.Add(std::make_shared<Derived>());
       },
       [](const std::shared_ptr<CoreContext>& c) { Lookup<Base>(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = GlobalCoreContext::Instance()->Create();
    auto b = a->Create();
    auto below = b->Create();
    c.fill(*b);
    EXPECT_EQ(ErrorText([&] { c.lookup(b); }), kAmbiguous);
    EXPECT_EQ(ErrorText([&] { c.lookup(below); }), kAmbiguous);
    EXPECT_EQ(ErrorText([&] { c.lookup(a); }), "(nothing thrown)");
    // One in a nearer context shadows the ambiguous pair.
    below->Add(std::make_shared<Derived>());
    EXPECT_EQ(ErrorText([&] { c.lookup(below); }), "(nothing thrown)");
  }
}

TEST_F(AutowiringTest, ObjectAddedThroughItsBaseTypeIsKeyedByItsDynamicType) {
  auto object = std::make_shared<Derived>();
  const std::shared_ptr<Base> asBase = object;
  mid->Add(asBase);
  EXPECT_EQ(Lookup<Derived>(leaf), object);
  EXPECT_EQ(Lookup<Base>(leaf), object);

  // The dump names the type it was added as, with the complete object's address.
  std::ostringstream dump;
  mid->DumpMembers(dump);
  std::ostringstream expected;
  expected << typeid(Base).name() << " 0x" << std::hex << reinterpret_cast<std::uintptr_t>(object.get()) << "\n";
  EXPECT_EQ(dump.str(), expected.str());
}

TEST_F(AutowiringTest, TypesOutsideTheObjectHierarchyAreFoundByExactName) {
  auto plain = std::make_shared<Plain>();
  mid->Add(plain);
  EXPECT_EQ(Lookup<Plain>(leaf), plain);

  auto poly = std::make_shared<PolyDerived>();
  mid->Add(std::shared_ptr<PolyBase>(poly));
  EXPECT_EQ(Lookup<PolyDerived>(leaf), poly);
  // No member search for them: a PolyBase slot finds nothing.
  EXPECT_EQ(Lookup<PolyBase>(leaf), nullptr);

  // Such objects are listed without an address.
  std::ostringstream dump;
  mid->DumpMembers(dump);
  EXPECT_NE(dump.str().find(std::string(typeid(Plain).name()) + "\n"), std::string::npos) << dump.str();
}

TEST_F(AutowiringTest, AddingAnEmptyPointerThrowsBadTypeidAndRegistersNothing) {
  EXPECT_THROW(mid->Add(std::shared_ptr<Base>()), std::bad_typeid);
  EXPECT_THROW(mid->Add(std::shared_ptr<Plain>()), std::bad_typeid);
  std::ostringstream dump;
  mid->DumpMembers(dump);
  EXPECT_EQ(dump.str(), "");
  EXPECT_EQ(Lookup<Base>(mid), nullptr);
}

TEST_F(AutowiringTest, AutoRequiredCreatesOnlyWhenNothingIsFound) {
  auto topBase = std::make_shared<Base>();
  top->Add(topBase);
  const int before = Base::constructed;
  {
    ScopedCurrent current(leaf);
    AutoRequired<Base> slot;
    EXPECT_EQ(slot, topBase);
  }
  EXPECT_EQ(Base::constructed, before);

  // Nothing up the chain: created in the slot's own context, bound to it, and
  // found from below.
  {
    ScopedCurrent current(mid);
    AutoRequired<Other> slot;
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->LockContext(), mid);
    EXPECT_EQ(mid->FindMember<Other>(), slot);
    EXPECT_EQ(Lookup<Other>(leaf), slot);
    EXPECT_EQ(top->FindMember<Other>(), nullptr);
  }
}

TEST_F(AutowiringTest, MembersAndSlotsBindToTheConstructingThreadsContext) {
  std::shared_ptr<Other> member;
  {
    ScopedCurrent current(leaf);
    member = std::make_shared<Other>();
  }
  EXPECT_EQ(member->LockContext(), leaf);

  std::unique_ptr<Autowired<Base>> slot;
  {
    ScopedCurrent current(leaf);
    slot = std::make_unique<Autowired<Base>>();
  }
  EXPECT_EQ(slot->LockContext(), leaf);
  // It waits in leaf even though another context is current now.
  leaf->Add(std::make_shared<Base>());
  EXPECT_TRUE(slot->IsAutowired());

  std::weak_ptr<CoreContext> gone = leaf;
  slot.reset();
  leaf.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(member->LockContext(), nullptr);
}

TEST(CurrentContext, ThreadWithoutContextSeesTheRootAndMakeRestoreNest) {
  const std::shared_ptr<CoreContext> root = GlobalCoreContext::Instance();
  std::shared_ptr<CoreContext> seen;
  std::thread([&] { seen = CoreContext::GetCurrent(); }).join();
  EXPECT_EQ(seen, root);

  auto a = root->Create();
  auto b = a->Create();
  const std::shared_ptr<CoreContext> original = CoreContext::GetCurrent();
  std::shared_ptr<CoreContext> first = CoreContext::MakeCurrent(a);
  EXPECT_EQ(first, original);
  EXPECT_EQ(CoreContext::GetCurrent(), a);
  std::shared_ptr<CoreContext> second = CoreContext::MakeCurrent(b);
  EXPECT_EQ(second, a);
  EXPECT_EQ(CoreContext::GetCurrent(), b);
  CoreContext::RestoreCurrent(second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(CoreContext::GetCurrent(), a);
  CoreContext::RestoreCurrent(first);
  EXPECT_EQ(CoreContext::GetCurrent(), original);

  // An empty context reads as the root.
  std::shared_ptr<CoreContext> saved = CoreContext::MakeCurrent(nullptr);
  EXPECT_EQ(CoreContext::GetCurrent(), root);
  CoreContext::RestoreCurrent(saved);
}

}  // namespace
