#ifndef RUNTIME_CONTEXTMEMBER_H
#define RUNTIME_CONTEXTMEMBER_H

#include "runtime/Object.h"

#include <memory>

class CoreContext;

// Base of objects that live in a context. A member binds to the context that
// is current on the constructing thread and holds it weakly; adding the member
// to that context (CoreContext::Add) records it there, and the context calls
// NotifyContextTeardown when it is destroyed.
class ContextMember : public virtual Object {
 public:
  // `name` may be null; it must outlive the member.
  explicit ContextMember(const char* name = nullptr);
  ~ContextMember() override;

  // Reserved; the runtime never calls it.
  virtual void SpareHook();

  // Called on the thread that destroys the member's context, before the
  // context releases its registered objects.
  virtual void NotifyContextTeardown();

  // The member's context, or empty once it is gone. Any thread.
  std::shared_ptr<CoreContext> LockContext() const { return m_context.lock(); }

  const char* GetName() const { return m_name; }

 private:
  const char* const m_name;
  const std::weak_ptr<CoreContext> m_context;
};

#endif  // RUNTIME_CONTEXTMEMBER_H
