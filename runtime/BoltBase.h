#ifndef RUNTIME_BOLTBASE_H
#define RUNTIME_BOLTBASE_H

#include "runtime/EventReceiver.h"

#include <string>

// An object told when a context of a given name is announced
// (CoreContext::AnnounceNamedContext). Adding a bolt to a context files it
// under GetContextName(); the name is read once, at that moment.
class BoltBase : public EventReceiver {
 public:
  // The context name this bolt waits for.
  virtual std::string GetContextName() const = 0;

  // Called on the announcing thread with the announced context current.
  virtual void ContextCreated() = 0;
};

#endif  // RUNTIME_BOLTBASE_H
