#ifndef RUNTIME_AUTOWIRED_H
#define RUNTIME_AUTOWIRED_H

#include "runtime/AutowirableSlot.h"
#include "runtime/CoreContext.h"

#include <memory>
#include <utility>

// A slot that holds one share of a T (it is a std::shared_ptr<T>) and can
// create the T in its context. See AutowirableSlot for threads and lifetime.
template <class T>
class AutowiredCreator : public AutowirableSlot, public std::shared_ptr<T> {
 public:
  ~AutowiredCreator() override {
    // Before the shared_ptr base dies: no fill may write into it afterwards.
    this->WithdrawDeferral();
  }

  bool IsAutowired() const override { return static_cast<const std::shared_ptr<T>&>(*this) != nullptr; }

  // When the slot is empty: constructs a T on the calling thread (a
  // ContextMember binds to the thread's current context), stores it in the slot
  // and adds it to the slot's context, which fills every slot waiting there.
  // Throws as T's constructor and CoreContext::Add, and the tearing-down error
  // of LockContext, in which case the new T stays in the slot, registered
  // nowhere. Not atomic across slots: two slots of one context creating at
  // once make two T's; callers that need exactly one serialise (std::call_once).
  void Create() {
    if (Filled()) return;
    std::shared_ptr<T> object = std::make_shared<T>();
    {
      boost::unique_lock<boost::mutex> fill = this->LockForFill();
      // An insertion on another thread may have filled a deferred slot while T
      // was being built; the new object is then dropped unregistered.
      if (IsAutowired()) return;
      static_cast<std::shared_ptr<T>&>(*this) = object;
    }
    this->LockContext()->Add(object);
  }

 protected:
  AutowiredCreator() = default;

 private:
  bool Filled() const {
    boost::unique_lock<boost::mutex> fill = this->LockForFill();
    return IsAutowired();
  }
};

// A slot filled with the T of the context current on the constructing thread
// or of its nearest ancestor that has one. When none has, the slot is deferred
// in its own context and filled by the next insertion into that context that
// finds a T (an insertion into an ancestor alone does not fill it).
//
// Throws the tearing-down error when the current context is dying and the
// ambiguity error of Autowirer::Autowire; the slot is then not created.
template <class T>
class Autowired : public AutowiredCreator<T> {
 public:
  Autowired() {
    std::shared_ptr<CoreContext> context = this->LockContext();
    if (!context->Autowire(*this)) context->Defer(*this);
  }
};

// An Autowired that creates the T in its context when no T is found.
template <class T>
class AutoRequired : public Autowired<T> {
 public:
  AutoRequired() { this->Create(); }
};

#endif  // RUNTIME_AUTOWIRED_H
