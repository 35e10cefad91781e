/*
 * Runs callbacks newest first, keeping only the first failure so every callback still runs.
 */
#include "runtime/DeferredBase.h"

DeferredBase::~DeferredBase() = default;

void DeferredBase::RunCallbacks(std::exception_ptr& firstFailure) {
  for (auto it = m_callbacks.rbegin(); it != m_callbacks.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
}
