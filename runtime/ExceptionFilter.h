#ifndef RUNTIME_EXCEPTIONFILTER_H
#define RUNTIME_EXCEPTIONFILTER_H

#include <functional>

class EventManagerBase;
class EventReceiver;

// An object to which a context offers the exceptions that escape its threads.
// Both operations are called while the exception is being handled; `rethrow`
// rethrows it, so a filter can inspect it with try { rethrow(); } catch (...).
// A filter that returns normally has handled the exception; one that lets an
// exception escape has not.
class ExceptionFilter {
 public:
  virtual ~ExceptionFilter() = default;

  virtual void Filter(const std::function<void()>& rethrow) = 0;

  // The same for an exception thrown while `manager` was firing an event to
  // `receiver`.
  virtual void FilterFiring(const std::function<void()>& rethrow, EventManagerBase* manager,
                            EventReceiver* receiver) = 0;
};

// Rethrows the exception being handled (the callback handed to filters).
// Calling it when no exception is being handled terminates the program.
[[noreturn]] void RethrowCurrent();

// Called while an exception is being handled: writes what() and an end of line
// to the standard error stream when it is a std::exception; anything else is
// ignored. Never throws.
void PrintUnhandledException() noexcept;

// Autowirer::FilterFiringException on the calling thread's current context.
// Rethrows the exception being handled when no filter handles it.
void FilterFiringException(EventManagerBase* manager, EventReceiver* receiver);

#endif  // RUNTIME_EXCEPTIONFILTER_H
