#ifndef RUNTIME_DEFERREDBASE_H
#define RUNTIME_DEFERREDBASE_H

#include "runtime/AutowirableSlot.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class Autowirer;

// A pending fill of one slot, owned by the deferred map of the context that
// deferred the slot. Its operations run under that context's deferred lock
// while the entry is in the map; RunCallbacks runs after it has left the map,
// with no lock held, and the context's teardown uses it with no other thread
// left to reach the map.
class DeferredBase {
 public:
  DeferredBase(const DeferredBase&) = delete;
  DeferredBase& operator=(const DeferredBase&) = delete;
  // Destroying an entry runs no callback.
  virtual ~DeferredBase();

  // True when the entry is finished: its slot is dead, already filled, or
  // filled now from the entry's context or an ancestor. Takes the slot's
  // anchor lock and, while filling, the registry locks up the context chain.
  // Throws the ambiguity error of Autowirer::Autowire.
  virtual bool TrySatisfy() = 0;

  void AddCallback(std::function<void()> callback) { m_callbacks.push_back(std::move(callback)); }

  // Whether the slot is alive and filled. Takes the anchor lock. Never calls
  // a virtual function of the slot, whose destructor may have begun.
  virtual bool SlotFilled() const = 0;

  // Runs the callbacks from the last added to the first. Each runs even when
  // an earlier one threw; the first exception is stored into `firstFailure`
  // when that is still empty (an empty callback fails with
  // std::bad_function_call).
  void RunCallbacks(std::exception_ptr& firstFailure);

  const std::shared_ptr<SlotAnchor>& Anchor() const { return m_slot; }

 protected:
  DeferredBase(Autowirer* context, std::shared_ptr<SlotAnchor> slot)
      : m_context(context), m_slot(std::move(slot)) {}

  Autowirer* m_context;  // the context that owns this entry
  std::vector<std::function<void()>> m_callbacks;
  std::shared_ptr<SlotAnchor> m_slot;
};

#endif  // RUNTIME_DEFERREDBASE_H
