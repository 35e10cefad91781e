/*
 * Holds one context's objects in a multimap keyed by mangled type name under the registry lock,
 * and its waiting slots in a map under the separate deferred lock. An insertion registers a
 * holder, then ResolveDeferred retries the waiting slots and runs their callbacks once that lock
 * is released; ObserveSlot appends callbacks to those entries. Receivers spread up the parent
 * chain and are withdrawn from the ancestors at teardown.
 */
#include "runtime/Autowirer.h"

#include "runtime/ContextMember.h"
#include "runtime/CoreContext.h"

#include <charconv>
#include <cstdint>
#include <ostream>

Autowirer::Autowirer(std::shared_ptr<CoreContext> parent) : m_parent(std::move(parent)) {}

// Members and managers hear of the teardown while every registered object is still alive; the
// receivers then leave the ancestors before the registry is released.
Autowirer::~Autowirer() {
  // No other thread can reach a dying context: children hold their parent
  // strongly, and slots and members hold it weakly. The locks are taken anyway
  // where the members are moved out, and nothing is destroyed under them.
  for (ContextMember* member : m_members) member->NotifyContextTeardown();
  for (EventManagerBase* manager : m_eventManagers) manager->NotifyContextTeardown();
  if (m_parent) DetachReceiversUpward(m_receivers);

  Registry registry;
  {
    boost::lock_guard<boost::mutex> guard(m_lock);
    registry.swap(m_registry);
    m_members.clear();
  }
  registry.clear();  // may destroy registered objects

  // Only entries whose slot holds an object run their callbacks; entries of unfilled or dead slots
  // are discarded without running them.
  DeferredMap deferred;
  {
    boost::lock_guard<boost::mutex> guard(m_deferredLock);
    deferred.swap(m_deferred);
  }
  for (auto& entry : deferred) {
    if (!entry.second->SlotFilled()) continue;
    // A destructor cannot report a failing callback; it is dropped.
    std::exception_ptr ignored;
    entry.second->RunCallbacks(ignored);
  }
}

// Strips at most one leading '*', so "*N3FooE" and "N3FooE" give the same key; the view refers to
// the type_info's name, which lasts for the whole program.
std::string_view Autowirer::KeyOf(const std::type_info& type) {
  std::string_view name = type.name();
  if (!name.empty() && name.front() == '*') name.remove_prefix(1);
  return name;
}

void Autowirer::ThrowAmbiguous() {
  throw std::runtime_error("An autowiring operation resulted in an ambiguous match");
}

Autowirer* Autowirer::ParentAutowirer() const { return m_parent.get(); }

// Equal keys are adjacent in the multimap, so looking only at the entry after the first one found
// detects a second holder: two registered Foo objects make every exact Foo lookup throw instead of
// picking one.
const SharedPtrWrapBase* Autowirer::FindExact(std::string_view key) const {
  boost::lock_guard<boost::mutex> guard(m_lock);
  auto it = m_registry.find(key);
  if (it == m_registry.end()) return nullptr;
  auto next = std::next(it);
  if (next != m_registry.end() && next->first == key) ThrowAmbiguous();
  return it->second.get();
}

bool Autowirer::IsRegistered(std::string_view key) const {
  boost::lock_guard<boost::mutex> guard(m_lock);
  return m_registry.find(key) != m_registry.end();
}

// Holders without an Object part are skipped. The visitor runs under the registry lock, so it must
// not reach this context's registry again.
void Autowirer::ForEachObject(const std::function<void(const std::shared_ptr<Object>&)>& visit) const {
  boost::lock_guard<boost::mutex> guard(m_lock);
  for (const auto& entry : m_registry) {
    if (std::shared_ptr<Object> object = entry.second->GetMostDerived()) visit(object);
  }
}

void Autowirer::Register(std::string_view key, std::unique_ptr<SharedPtrWrapBase> holder) {
  boost::lock_guard<boost::mutex> guard(m_lock);
  // A multimap inserts after the entries with an equal key.
  m_registry.emplace(std::string(key), std::move(holder));
}

void Autowirer::RecordMember(ContextMember* member) {
  boost::lock_guard<boost::mutex> guard(m_lock);
  m_members.insert(member);
}

void Autowirer::ResolveDeferred() {
  std::exception_ptr failure;
  ResolveDeferred(failure);
  if (failure) std::rethrow_exception(failure);
}

// Two phases: under the deferred lock each entry is retried and satisfied ones leave the map;
// callbacks run after the lock is released, so they may insert or defer in this context. An entry
// counts as satisfied both when its slot is filled and when its slot has died.
void Autowirer::ResolveDeferred(std::exception_ptr& firstFailure) {
  struct Finished {
    std::unique_ptr<DeferredBase> entry;
    bool runCallbacks;
  };
  std::vector<Finished> finished;
  {
    boost::lock_guard<boost::mutex> guard(m_deferredLock);
    for (auto it = m_deferred.begin(); it != m_deferred.end();) {
      bool satisfied = false;
      try {
        satisfied = it->second->TrySatisfy();
      } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
      }
      if (!satisfied) {
        ++it;
        continue;
      }
      // Read before the move; a dead slot reads as unfilled and its callbacks are dropped with the
      // entry.
      const bool filled = it->second->SlotFilled();
      finished.push_back(Finished{std::move(it->second), filled});
      it = m_deferred.erase(it);
    }
  }
  for (Finished& f : finished) {
    if (f.runCallbacks) f.entry->RunCallbacks(firstFailure);
  }
}

// The anchor test keeps a new slot at a reused address from removing the entry a dead slot left
// there.
void Autowirer::ForgetDeferred(const AutowirableSlot& slot) {
  std::unique_ptr<DeferredBase> entry;  // destroyed after the lock is released
  boost::lock_guard<boost::mutex> guard(m_deferredLock);
  auto it = m_deferred.find(&slot);
  if (it == m_deferred.end() || it->second->Anchor() != slot.m_anchor) return;
  entry = std::move(it->second);
  m_deferred.erase(it);
}

// Each deferred lock on the chain, child first, stays held until the callback is appended, so no
// concurrent resolution in those contexts can finish the entry meanwhile.
void Autowirer::ObserveSlot(AutowirableSlot& slot, std::function<void()> callback) {
  {
    std::vector<boost::unique_lock<boost::mutex>> held;
    held.emplace_back(m_deferredLock);
    if (!slot.IsAutowired()) {
      for (Autowirer* context = this;;) {
        auto it = context->m_deferred.find(&slot);
        if (it != context->m_deferred.end() && slot.m_anchor && it->second->Anchor() == slot.m_anchor) {
          it->second->AddCallback(std::move(callback));
          return;
        }
        context = context->ParentAutowirer();
        if (!context) throw std::domain_error("An attempt was made to observe a principal not in this context");
        held.emplace_back(context->m_deferredLock);  // child before parent
      }
    }
  }
  // Already filled: run it with no lock held, so that it may add to this
  // context or observe other slots.
  callback();
}

void Autowirer::AttachEventManager(EventManagerBase* manager) {
  m_eventManagers.insert(manager);
  for (const auto& receiver : m_receivers) manager->AddReceiver(receiver);
}

void Autowirer::AttachReceiverUpward(const std::shared_ptr<EventReceiver>& receiver) {
  for (Autowirer* context = this; context; context = context->ParentAutowirer()) {
    context->m_receivers.insert(receiver);
    for (EventManagerBase* manager : context->m_eventManagers) manager->AddReceiver(receiver);
  }
}

void Autowirer::DetachReceiversUpward(const std::unordered_set<std::shared_ptr<EventReceiver>>& dying) {
  for (Autowirer* context = ParentAutowirer(); context; context = context->ParentAutowirer()) {
    for (const auto& receiver : dying) {
      for (EventManagerBase* manager : context->m_eventManagers) manager->RemoveReceiver(receiver);
      context->m_receivers.erase(receiver);
    }
  }
}

// A ContextMember is accepted only when its context is a strict ancestor; one whose context is
// gone has an empty `own`, skips the loop and is refused. Any other receiver needs its dynamic
// type registered in some strict ancestor. Once accepted, it reaches this context's managers and
// every ancestor's.
void Autowirer::Snoop(const std::shared_ptr<EventReceiver>& receiver) {
  if (auto member = std::dynamic_pointer_cast<ContextMember>(receiver)) {
    const std::shared_ptr<CoreContext> own = member->LockContext();
    bool ancestor = false;
    for (Autowirer* context = ParentAutowirer(); context && own; context = context->ParentAutowirer()) {
      if (context == own.get()) {
        ancestor = true;
        break;
      }
    }
    if (!ancestor) throw std::runtime_error("A context member attempted to snoop a context which was not a child context");
  } else {
    if (!receiver) throw std::bad_typeid();
    const EventReceiver& object = *receiver;
    const std::string_view key = KeyOf(typeid(object));
    bool registered = false;
    for (Autowirer* context = ParentAutowirer(); context && !registered; context = context->ParentAutowirer())
      registered = context->IsRegistered(key);
    if (!registered) throw std::runtime_error("A generic type attempted to snoop a context which was not a child context");
  }
  m_receivers.insert(receiver);
  for (EventManagerBase* manager : m_eventManagers) manager->AddReceiver(receiver);
  if (Autowirer* parent = ParentAutowirer()) parent->AttachReceiverUpward(receiver);
}

void Autowirer::AddFilter(ExceptionFilter* filter) { m_filters.insert(filter); }

// Every filter is tried, even after one has accepted; a filter refuses by throwing, and that
// exception is swallowed. The original is captured first so that it can be rethrown afterwards;
// with no filters it always is.
void Autowirer::FilterException() {
  const std::exception_ptr current = std::current_exception();
  bool handled = false;
  for (ExceptionFilter* filter : m_filters) {
    try {
      filter->Filter(&RethrowCurrent);
      handled = true;
    } catch (...) {
    }
  }
  if (!handled) std::rethrow_exception(current);
}

void Autowirer::FilterFiringException(EventManagerBase* manager, EventReceiver* receiver) {
  const std::exception_ptr current = std::current_exception();
  bool handled = false;
  for (ExceptionFilter* filter : m_filters) {
    try {
      filter->FilterFiring(&RethrowCurrent, manager, receiver);
      handled = true;
    } catch (...) {
    }
  }
  if (!handled) std::rethrow_exception(current);
}

void Autowirer::DumpMembers(std::ostream& os) const {
  std::string text;
  {
    boost::lock_guard<boost::mutex> guard(m_lock);
    for (const auto& entry : m_registry) {
      text += KeyOf(entry.second->GetTypeInfo());
      if (std::shared_ptr<Object> object = entry.second->GetMostDerived()) {
        const auto address = reinterpret_cast<std::uintptr_t>(dynamic_cast<const void*>(object.get()));
        // Two hex digits per byte of the address, e.g. 16 for 64 bits, plus one spare; to_chars
        // writes lowercase digits without padding or terminator, so only the range up to `end` is
        // appended.
        char digits[2 * sizeof(address) + 1];
        const auto end = std::to_chars(digits, digits + sizeof(digits), address, 16).ptr;
        text += " 0x";
        text.append(digits, end);
      }
      text += '\n';
    }
  }
  os << text;
}

std::ostream& operator<<(std::ostream& os, const Autowirer& context) {
  context.DumpMembers(os);
  return os;
}
