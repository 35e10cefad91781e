/*
 * Helpers for an exception being handled: rethrow it for filters, print it, or hand a firing
 * failure to the current context's filters.
 */
#include "runtime/ExceptionFilter.h"

#include "runtime/CoreContext.h"

#include <exception>
#include <iostream>

void RethrowCurrent() { throw; }

void PrintUnhandledException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    try {
      std::cerr << e.what() << std::endl;
    } catch (...) {
    }
  } catch (...) {
  }
}

void FilterFiringException(EventManagerBase* manager, EventReceiver* receiver) {
  CoreContext::GetCurrent()->FilterFiringException(manager, receiver);
}
