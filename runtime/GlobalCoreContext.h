#ifndef RUNTIME_GLOBALCORECONTEXT_H
#define RUNTIME_GLOBALCORECONTEXT_H

#include "runtime/CoreContext.h"

#include <memory>

// The root of the context tree: one per process, created on first use and
// released at process exit.
class GlobalCoreContext : public CoreContext {
 public:
  ~GlobalCoreContext() override;

  // The root. The first call, from any thread, creates it and makes it the
  // calling thread's current context; concurrent first calls wait for that one
  // and all get the same root. Safe from any thread at any time before exit.
  static std::shared_ptr<GlobalCoreContext> Instance();

 private:
  GlobalCoreContext();
  static std::shared_ptr<GlobalCoreContext> MakeRoot();
};

#endif  // RUNTIME_GLOBALCORECONTEXT_H
