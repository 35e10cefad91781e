#ifndef RUNTIME_AUTOWIRABLESLOT_H
#define RUNTIME_AUTOWIRABLESLOT_H

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include <functional>
#include <memory>

class AutowirableSlot;
class Autowirer;
class CoreContext;

// Shared by a deferred slot and the deferred entries that name it. An entry
// reaches its slot only through `slot`, under `lock`; the slot clears `slot`
// under the same lock when it starts to die. So a fill on another thread never
// touches a slot that is being destroyed, and an entry left behind by a dead
// slot is recognised as such even when a new slot takes the same address.
struct SlotAnchor {
  explicit SlotAnchor(AutowirableSlot* owner) : slot(owner) {}

  boost::mutex lock;
  AutowirableSlot* slot;  // guarded by lock; null once the slot is being destroyed
};

// A place filled by type from a context (see Autowired.h).
//
// A slot binds to the context that is current on the constructing thread and
// holds it weakly. It can be neither copied nor moved: deferred entries name
// it by address.
//
// Threads: a slot belongs to the thread that holds it. While it is deferred,
// the thread that adds a matching object to its context fills it (under the
// context's deferred lock); the holding thread must not read the slot while
// such an insertion may run. A slot may be destroyed on any thread: its
// destructor withdraws its deferred entry and waits for a fill in progress.
class AutowirableSlot {
 public:
  AutowirableSlot();
  AutowirableSlot(const AutowirableSlot&) = delete;
  AutowirableSlot& operator=(const AutowirableSlot&) = delete;
  virtual ~AutowirableSlot();

  virtual bool IsAutowired() const = 0;

  // The slot's context. Throws std::runtime_error "Attempted to autowire in a
  // context that is tearing down" when it is gone.
  std::shared_ptr<CoreContext> LockContext() const;

  // Autowirer::ObserveSlot on the slot's context: `callback` runs once the
  // slot is filled (at once when it already is). Throws as LockContext and as
  // ObserveSlot.
  void ObserveAutowiring(std::function<void()> callback);

 protected:
  // Ends every pending fill of this slot: waits for a fill in progress, marks
  // the slot dead for every deferred entry that names it and removes its entry
  // from the context that deferred it last (no callbacks run). Derived slots
  // call it first in their destructor, before their object pointer dies.
  void WithdrawDeferral() noexcept;

  // A lock that excludes fills from other threads while the slot's own thread
  // stores an object into it. Holds nothing when the slot was never deferred.
  boost::unique_lock<boost::mutex> LockForFill() const;

 private:
  friend class Autowirer;

  std::weak_ptr<CoreContext> m_context;
  // Made when the slot is first deferred; written only by the slot's thread.
  std::shared_ptr<SlotAnchor> m_anchor;
  // The context whose deferred map holds this slot's live entry.
  std::weak_ptr<CoreContext> m_deferredIn;
};

#endif  // RUNTIME_AUTOWIRABLESLOT_H
