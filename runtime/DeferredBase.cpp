#include "runtime/DeferredBase.h"

DeferredBase::~DeferredBase() = default;

bool DeferredBase::SlotFilled() const {
  boost::lock_guard<boost::mutex> guard(m_slot->lock);
  return m_slot->slot && m_slot->slot->IsAutowired();
}

void DeferredBase::RunCallbacks(std::exception_ptr& firstFailure) {
  for (auto it = m_callbacks.rbegin(); it != m_callbacks.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
}
