/*
 * An in-memory settings store: a key-ordered value map plus a cached key set. Set and Clear empty
 * the cache whenever keys are added or removed, and GetKeys refills it from the map on demand.
 */
#include "client/internal/ConfigHandler.h"

namespace Vorn {

const ConfigHandler::KeySet& EmptyConfigKeySet() {
  static const ConfigHandler::KeySet empty;
  return empty;
}

namespace {
// Makes the empty set during this unit's static initialisation, so it exists
// before the entry point runs and no thread races to make it.
[[maybe_unused]] const ConfigHandler::KeySet& kEmptyKeySetMadeAtStart = EmptyConfigKeySet();
}  // namespace

ConfigHandler::ConfigHandler() = default;

ConfigHandler::~ConfigHandler() = default;

bool ConfigHandler::CheckLoaded() { return true; }

bool ConfigHandler::Save() { return true; }

void ConfigHandler::ReplaceAll(const ValueMap& settings) {
  Clear();
  settings_ = settings;
}

void ConfigHandler::Clear() {
  keys_.clear();
  settings_.clear();
}

Value ConfigHandler::Get(const std::string& key) {
  CheckLoaded();
  const auto found = settings_.find(key);
  return found != settings_.end() ? found->second : Value();
}

bool ConfigHandler::Set(const std::string& key, const Value& value) {
  CheckLoaded();
  if (ValueIsNull(value)) {
    const auto found = settings_.find(key);
    if (found == settings_.end()) return false;
    keys_.clear();
    settings_.erase(found);
    return true;
  }
  // insert_or_assign reports true only for a new key. A replaced value keeps the cached set, which
  // still lists exactly the same keys.
  const bool added = settings_.insert_or_assign(key, value).second;
  if (added) keys_.clear();
  return true;
}

const ConfigHandler::KeySet& ConfigHandler::GetKeys() {
  if (keys_.empty()) {
    // An end() hint suits this loop because the map yields keys in the set's own ascending order.
    // An empty map leaves the set empty, so the next call walks the map again.
    for (const auto& entry : settings_) keys_.insert(keys_.end(), entry.first);
  }
  return keys_;
}

}  // namespace Vorn
