#ifndef CLIENT_INTERNAL_CONFIGHANDLER_H
#define CLIENT_INTERNAL_CONFIGHANDLER_H

#include <set>
#include <string>

#include "values/Value.h"

namespace Vorn {

// The store behind a Config: settings by key, ordered by key, and the set of
// keys, cached on demand. The null marker (Value()) stands for an absent key
// in Get and asks Set to remove the key.
//
// This plain handler keeps the settings in memory. A handler that mirrors a
// service derives from it: it overrides CheckLoaded (called first by every
// Get and Set, so it can forget change marks while nothing is loaded), Save,
// Get and Set, and makes the inherited ReplaceAll, Clear and GetKeys atomic by
// overriding them to call these under its own lock. ReplaceAll calls Clear
// virtually, so an overriding Clear runs.
//
// Threads: the plain handler takes no lock; one thread at a time. A derived
// handler states its own rules.
class ConfigHandler {
 public:
  using KeySet = std::set<std::string>;

  ConfigHandler();
  virtual ~ConfigHandler();
  ConfigHandler(const ConfigHandler&) = delete;
  ConfigHandler& operator=(const ConfigHandler&) = delete;

  // Whether the settings are loaded; always true here.
  virtual bool CheckLoaded();
  // Makes the changes permanent; nothing to do here, so true.
  virtual bool Save();
  // Clear(), then a copy of every entry of `settings`.
  virtual void ReplaceAll(const ValueMap& settings);
  // Removes every setting and empties the cached key set.
  virtual void Clear();
  // After CheckLoaded: a copy of the value of `key`, or the null marker.
  virtual Value Get(const std::string& key);
  // After CheckLoaded. The null marker removes `key`: true when it was there,
  // false when it was absent. Any other value is stored as a copy, replacing
  // an earlier one: true. Adding or removing a key empties the cached key
  // set; replacing a value leaves it.
  virtual bool Set(const std::string& key, const Value& value);
  // Every key, filled on demand. The reference stays valid, and the set
  // unchanged, only until the next change of the settings.
  virtual const KeySet& GetKeys();

 protected:
  // For derived handlers, which guard them with their own lock.
  ValueMap settings_;
  KeySet keys_;  // empty, or every key of settings_
};

// One process-wide empty key set: what Config::GetKeys returns when there is
// no active handler. Made during static initialisation (and safe to ask for
// earlier), destroyed at exit.
const ConfigHandler::KeySet& EmptyConfigKeySet();

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONFIGHANDLER_H
