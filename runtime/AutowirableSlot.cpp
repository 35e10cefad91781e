#include "runtime/AutowirableSlot.h"

#include "runtime/CoreContext.h"

#include <stdexcept>

AutowirableSlot::AutowirableSlot() : m_context(CoreContext::GetCurrent()) {}

AutowirableSlot::~AutowirableSlot() { WithdrawDeferral(); }

std::shared_ptr<CoreContext> AutowirableSlot::LockContext() const {
  std::shared_ptr<CoreContext> context = m_context.lock();
  if (!context) throw std::runtime_error("Attempted to autowire in a context that is tearing down");
  return context;
}

void AutowirableSlot::ObserveAutowiring(std::function<void()> callback) {
  LockContext()->ObserveSlot(*this, std::move(callback));
}

void AutowirableSlot::WithdrawDeferral() noexcept {
  if (!m_anchor) return;
  {
    // Waits for a fill that holds the anchor; afterwards no entry touches us.
    boost::lock_guard<boost::mutex> guard(m_anchor->lock);
    m_anchor->slot = nullptr;
  }
  // Our share of the context is dropped after ForgetDeferred has unlocked, so a
  // context that dies with it is never destroyed under its own lock.
  if (std::shared_ptr<CoreContext> context = m_deferredIn.lock()) context->ForgetDeferred(*this);
  m_anchor.reset();
  m_deferredIn.reset();
}

boost::unique_lock<boost::mutex> AutowirableSlot::LockForFill() const {
  if (!m_anchor) return boost::unique_lock<boost::mutex>();
  return boost::unique_lock<boost::mutex>(m_anchor->lock);
}
