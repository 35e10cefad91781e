#ifndef RUNTIME_AUTOWIRER_H
#define RUNTIME_AUTOWIRER_H

#include "runtime/AutowirableSlot.h"
#include "runtime/DeferredBase.h"
#include "runtime/EventManagerBase.h"
#include "runtime/EventReceiver.h"
#include "runtime/ExceptionFilter.h"
#include "runtime/Object.h"
#include "runtime/SharedPtrWrap.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <exception>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

class ContextMember;
class CoreContext;
template <class T>
class AutowiredCreator;

// The registry of one context: objects held by type, slots waiting for a type,
// and the receivers, event managers and exception filters of the context.
//
// Registry keys are the mangled name of an object's dynamic type
// (std::type_info::name(), one leading '*' removed); equal keys keep insertion
// order. A lookup for T matches T's own name exactly and otherwise falls back to
// a run-time type test over every registered Object (the member search).
//
// Locks, outer first (each context has its own):
//   deferred lock of a context -> deferred lock of its parent -> ... ->
//   a slot's anchor lock -> registry locks (one at a time, up the chain).
// No runtime lock is held while deferred callbacks run. The receiver, manager
// and filter sets take no lock: objects of those kinds are added to a context
// from one thread at a time, while it is set up.
class Autowirer : public Object {
 public:
  ~Autowirer() override;

  // Fills `slot` with the T found in this context or the nearest ancestor that
  // has one; true when filled. Any thread. Throws std::runtime_error "An
  // autowiring operation resulted in an ambiguous match" when the first context
  // of the chain that has a candidate has two.
  template <class T>
  bool Autowire(AutowiredCreator<T>& slot);

  // The single registered object of this context (ancestors are not searched)
  // that is a T by a run-time type test, or empty. Only objects registered as
  // a type derived from Object take part. Throws the ambiguity error when two
  // are. Any thread; takes the registry lock.
  template <class T>
  std::shared_ptr<T> FindMember();

  // Records `slot` for a later fill by an insertion into this context. Does
  // nothing when the slot is filled, or when a retry of Autowire now fills it
  // (an object added between the caller's lookup and this call is not missed).
  // Throws std::runtime_error "A slot is being autowired, but a deferred
  // instance already exists at this location" when the live slot already has an
  // entry here. Called by the slot's own thread.
  template <class T>
  void Defer(AutowiredCreator<T>& slot);

  // Registers `object` under the name of its dynamic type, attaches it as an
  // event manager, receiver or exception filter when it is one, then resolves
  // this context's deferred slots. Throws std::bad_typeid for an empty pointer
  // (nothing is registered). An exception from the resolution (an ambiguity, a
  // failing callback) reaches the caller after every satisfied entry has been
  // finished; the object stays registered.
  template <class T>
  void Insert(const std::shared_ptr<T>& object);

  // Retries every deferred slot of this context; finished entries leave the
  // map and the callbacks of those whose slot is filled run afterwards, with no
  // lock held, entry by entry in key order, each entry's callbacks last-added
  // first. The first exception (from a lookup or a callback) is rethrown once
  // all finished entries are done; an entry whose lookup threw stays pending.
  void ResolveDeferred();

  // Adds `member` to the member set (no duplicates). Takes the registry lock.
  void RecordMember(ContextMember* member);

  // Runs `callback` when `slot` is filled: at once (on the caller's thread, no
  // lock held) when it already is; otherwise appended to the slot's deferred
  // entry in this context or the nearest ancestor holding one. Throws
  // std::domain_error "An attempt was made to observe a principal not in this
  // context" when no context of the chain has an entry for the unfilled slot,
  // and std::bad_function_call when an empty callback runs at once.
  void ObserveSlot(AutowirableSlot& slot, std::function<void()> callback);

  // Adds `manager` to the manager set and hands it every receiver already here.
  void AttachEventManager(EventManagerBase* manager);

  // Adds `receiver` to the receiver set of this context and of every ancestor
  // where it is absent, handing it to each of their managers.
  void AttachReceiverUpward(const std::shared_ptr<EventReceiver>& receiver);

  // Lets `receiver`, which belongs to a strict ancestor of this context, receive
  // this context's events. Throws std::runtime_error "A context member attempted
  // to snoop a context which was not a child context" for a ContextMember whose
  // context is not a strict ancestor, and "A generic type attempted to snoop a
  // context which was not a child context" for any other object whose dynamic
  // type no strict ancestor has registered.
  void Snoop(const std::shared_ptr<EventReceiver>& receiver);

  // Called while an exception is being handled: offers it to every exception
  // filter of this context. Returns when at least one filter returned normally;
  // otherwise rethrows the exception unchanged.
  void FilterException();
  void FilterFiringException(EventManagerBase* manager, EventReceiver* receiver);

  // One line per registered object in key order: the registered type's
  // mangled name, then " 0x" and the complete object's address in lowercase
  // hexadecimal when it was registered as an Object. Takes the registry lock.
  void DumpMembers(std::ostream& os) const;

  // The parent context; empty for the root. Never changes.
  const std::shared_ptr<CoreContext>& GetParent() const { return m_parent; }

 protected:
  explicit Autowirer(std::shared_ptr<CoreContext> parent);

  // Set once by whoever makes the owning shared pointer, before the context is
  // shared with another thread.
  std::weak_ptr<CoreContext> m_self;

 private:
  friend class AutowirableSlot;

  using Registry = std::multimap<std::string, std::unique_ptr<SharedPtrWrapBase>, std::less<>>;
  using DeferredMap = std::map<const AutowirableSlot*, std::unique_ptr<DeferredBase>>;

  static std::string_view KeyOf(const std::type_info& type);
  [[noreturn]] static void ThrowAmbiguous();

  Autowirer* ParentAutowirer() const;

  // The holder registered under `key` in this context, or null; throws the
  // ambiguity error when two are. Holders live as long as the context.
  const SharedPtrWrapBase* FindExact(std::string_view key) const;
  bool IsRegistered(std::string_view key) const;
  // Calls `visit` on the Object part of every holder that has one, in key order,
  // under the registry lock.
  void ForEachObject(const std::function<void(const std::shared_ptr<Object>&)>& visit) const;

  void Register(std::string_view key, std::unique_ptr<SharedPtrWrapBase> holder);
  void ResolveDeferred(std::exception_ptr& firstFailure);
  void AddFilter(ExceptionFilter* filter);
  void DetachReceiversUpward(const std::unordered_set<std::shared_ptr<EventReceiver>>& dying);
  // Removes `slot`'s live entry (no callbacks); called by a dying slot.
  void ForgetDeferred(const AutowirableSlot& slot);

  template <class T>
  void InsertCollecting(const std::shared_ptr<T>& object, std::exception_ptr& resolveFailure);

  friend class CoreContext;

  mutable boost::mutex m_lock;           // registry lock: m_registry, m_members
  const std::shared_ptr<CoreContext> m_parent;
  Registry m_registry;                   // guarded by m_lock
  std::unordered_set<ContextMember*> m_members;  // guarded by m_lock; not owned

  boost::mutex m_deferredLock;           // guards m_deferred
  DeferredMap m_deferred;

  std::unordered_set<std::shared_ptr<EventReceiver>> m_receivers;
  std::set<EventManagerBase*> m_eventManagers;
  std::unordered_set<ExceptionFilter*> m_filters;
};

std::ostream& operator<<(std::ostream& os, const Autowirer& context);

// ---------------------------------------------------------------------------

template <class T>
bool Autowirer::Autowire(AutowiredCreator<T>& slot) {
  const std::string_view key = KeyOf(typeid(T));
  for (Autowirer* context = this; context; context = context->ParentAutowirer()) {
    std::shared_ptr<T> candidate;
    if (const SharedPtrWrapBase* holder = context->FindExact(key)) {
      if constexpr (std::is_class<T>::value) {
        if (std::shared_ptr<Object> object = holder->GetMostDerived())
          candidate = std::dynamic_pointer_cast<T>(object);
      }
      // The key names the object's dynamic type, so the complete object is a T.
      if (!candidate) candidate = std::static_pointer_cast<T>(holder->GetDynamic());
    } else {
      candidate = context->FindMember<T>();
    }
    if (candidate) {
      static_cast<std::shared_ptr<T>&>(slot) = std::move(candidate);
      return true;
    }
  }
  return false;
}

template <class T>
std::shared_ptr<T> Autowirer::FindMember() {
  if constexpr (!std::is_class<T>::value) {
    return std::shared_ptr<T>();
  } else {
    std::shared_ptr<T> found;
    bool ambiguous = false;
    ForEachObject([&](const std::shared_ptr<Object>& object) {
      if (std::shared_ptr<T> match = std::dynamic_pointer_cast<T>(object)) {
        if (found)
          ambiguous = true;
        else
          found = std::move(match);
      }
    });
    if (ambiguous) ThrowAmbiguous();
    return found;
  }
}

template <class T>
void Autowirer::Defer(AutowiredCreator<T>& slot) {
  class Deferred final : public DeferredBase {
   public:
    Deferred(Autowirer* context, std::shared_ptr<SlotAnchor> anchor, AutowiredCreator<T>* typed)
        : DeferredBase(context, std::move(anchor)), m_typed(typed) {}

    bool TrySatisfy() override {
      boost::lock_guard<boost::mutex> guard(m_slot->lock);
      if (!m_slot->slot) return true;  // the slot is gone
      if (Held()) return true;
      return m_context->Autowire(*m_typed);
    }

    bool SlotFilled() const override {
      boost::lock_guard<boost::mutex> guard(m_slot->lock);
      return m_slot->slot && Held();
    }

   private:
    // The slot's object, read without a virtual call: the slot's destructor
    // may have begun on another thread (it waits for the anchor lock we hold).
    bool Held() const { return static_cast<const std::shared_ptr<T>&>(*m_typed) != nullptr; }

    AutowiredCreator<T>* m_typed;
  };

  std::unique_ptr<DeferredBase> stale;  // destroyed after the lock is released
  boost::lock_guard<boost::mutex> guard(m_deferredLock);
  if (slot.IsAutowired()) return;
  AutowirableSlot& base = slot;
  auto it = m_deferred.find(&base);
  if (it != m_deferred.end() && base.m_anchor && it->second->Anchor() == base.m_anchor)
    throw std::runtime_error("A slot is being autowired, but a deferred instance already exists at this location");
  // An insertion that ran between the caller's lookup and this lock has
  // already resolved; look again so that its object is not missed. A slot
  // already deferred elsewhere may be filled there meanwhile: hold its anchor.
  {
    boost::unique_lock<boost::mutex> fill = base.LockForFill();
    if (Autowire(slot)) return;
  }
  if (!base.m_anchor) base.m_anchor = std::make_shared<SlotAnchor>(&base);
  auto entry = std::make_unique<Deferred>(this, base.m_anchor, &slot);
  if (it != m_deferred.end()) {
    // An entry left by a dead slot that lived at the same address.
    stale = std::move(it->second);
    it->second = std::move(entry);
  } else {
    m_deferred.emplace(&base, std::move(entry));
  }
  base.m_deferredIn = m_self;
}

template <class T>
void Autowirer::InsertCollecting(const std::shared_ptr<T>& object, std::exception_ptr& resolveFailure) {
  if (!object) throw std::bad_typeid();
  const T& dynamic = *object;
  const std::string_view key = KeyOf(typeid(dynamic));
  Register(key, std::make_unique<SharedPtrWrap<T>>(m_self, object));
  if constexpr (std::is_polymorphic<T>::value) {
    if (auto* manager = dynamic_cast<EventManagerBase*>(object.get())) AttachEventManager(manager);
    if (std::shared_ptr<EventReceiver> receiver = std::dynamic_pointer_cast<EventReceiver>(object))
      AttachReceiverUpward(receiver);
    if (auto* filter = dynamic_cast<ExceptionFilter*>(object.get())) AddFilter(filter);
  }
  ResolveDeferred(resolveFailure);
}

template <class T>
void Autowirer::Insert(const std::shared_ptr<T>& object) {
  std::exception_ptr failure;
  InsertCollecting(object, failure);
  if (failure) std::rethrow_exception(failure);
}

#endif  // RUNTIME_AUTOWIRER_H
