#ifndef VALUES_CONFIGKEYHANDLER_H
#define VALUES_CONFIGKEYHANDLER_H

#include "values/Value.h"

// Supplies and accepts the value of one settings key that has no registered
// default (see ConfigRegistry::AddHandler). The registry calls both functions
// with its lock held, on the thread of the registry operation; they may call
// the registry again on that thread.
class ConfigKeyHandler {
 public:
  virtual ~ConfigKeyHandler() = default;

  // The key's current value.
  virtual Value Get() = 0;

  // Takes `value` for the key; false when it is refused.
  virtual bool Set(const Value& value) = 0;
};

#endif  // VALUES_CONFIGKEYHANDLER_H
