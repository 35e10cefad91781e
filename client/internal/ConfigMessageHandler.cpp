/*
 * The service-backed handler. Every operation takes one recursive mutex. Set sends registered keys
 * to pending values; other keys go to the base map and gain a change mark. Save promotes pending
 * values, may push registered values through ApplyRegistered, then sends the marked keys through
 * the owner. ApplyRegistered and ApplyServiceSettings call Set, Save and CheckLoaded with the lock
 * already held, which the recursive mutex allows.
 */
#include "client/internal/ConfigMessageHandler.h"

#include <mutex>
#include <utility>

#include "values/Json.h"

namespace Vorn {
namespace {

using Lock = std::lock_guard<boost::recursive_mutex>;

// The compact JSON text that decides whether a registered value differs from
// the service's.
std::string CompareText(const Value& value) {
  return ValueToJson(value, /*escapeSlash=*/true, /*pretty=*/false);
}

}  // namespace

ConfigMessageHandler::ConfigMessageHandler() = default;

ConfigMessageHandler::~ConfigMessageHandler() = default;

void ConfigMessageHandler::SetOwner(ConfigHandlerOwner* owner) {
  Lock lock(mutex_);
  owner_ = owner;
}

bool ConfigMessageHandler::CheckLoaded() {
  Lock lock(mutex_);
  const bool loaded = loaded_.load(std::memory_order_acquire);
  if (!loaded && !clearing_) {
    clearing_ = true;
    changed_.clear();
    clearing_ = false;
  }
  return loaded;
}

bool ConfigMessageHandler::Save() {
  Lock lock(mutex_);
  if (!loaded_.load(std::memory_order_acquire) || owner_ == nullptr) return false;

  if (!pending_.empty()) {
    bool promoted = false;
    for (auto& entry : pending_) {
      const auto registered = registered_.find(entry.first);
      if (registered == registered_.end()) continue;
      registered->second = std::move(entry.second);
      promoted = true;
    }
    pending_.clear();
    // Checked after the loop, so ApplyRegistered runs once however many keys were promoted. It
    // swaps pending_ and changed_ aside, so its own nested Save finds pending_ empty and does not
    // recurse. Once it returns, changed_ again holds the program's marks for the send below.
    if (promoted && owner_->HasFocus()) ApplyRegistered();
  }

  if (changed_.empty()) return true;
  ValueMap toSend;
  for (const std::string& key : changed_) {
    const auto found = settings_.find(key);
    // The hint fits because changed_ yields keys in ascending order, the same order as toSend.
    if (found != settings_.end()) toSend.emplace_hint(toSend.end(), key, found->second);
  }
  // For example, marks {a, b} with b removed from the base map send only a. If no marked key
  // survives, toSend is empty and SendConfig returns true without a request.
  if (!owner_->SendConfig(toSend)) return false;
  changed_.clear();
  return true;
}

void ConfigMessageHandler::ReplaceAll(const ValueMap& settings) {
  Lock lock(mutex_);
  ConfigHandler::ReplaceAll(settings);
}

void ConfigMessageHandler::Clear() {
  Lock lock(mutex_);
  ConfigHandler::Clear();
}

Value ConfigMessageHandler::Get(const std::string& key) {
  Lock lock(mutex_);
  const auto pending = pending_.find(key);
  if (pending != pending_.end()) return pending->second;
  const auto registered = registered_.find(key);
  if (registered != registered_.end()) return registered->second;
  return ConfigHandler::Get(key);
}

bool ConfigMessageHandler::Set(const std::string& key, const Value& value) {
  Lock lock(mutex_);
  if (!applying_ && registered_.count(key) != 0) {
    pending_.insert_or_assign(key, value);
    return true;
  }
  const bool stored = ConfigHandler::Set(key, value);
  // A null-marker Set of an absent key returns false and leaves no mark.
  if (stored) changed_.insert(key);
  return stored;
}

const ConfigHandler::KeySet& ConfigMessageHandler::GetKeys() {
  Lock lock(mutex_);
  return ConfigHandler::GetKeys();
}

bool ConfigMessageHandler::RegisterDefault(const std::string& key, const Value& value) {
  Lock lock(mutex_);
  if (ValueIsNull(value)) {
    registered_.erase(key);
  } else {
    registered_.insert_or_assign(key, value);
  }
  return true;
}

void ConfigMessageHandler::ApplyRegistered() {
  Lock lock(mutex_);
  ValueMap savedPending;
  KeySet savedChanged;
  savedPending.swap(pending_);
  savedChanged.swap(changed_);
  // Puts the program's own pending values and marks back however this ends,
  // a failed send or a throwing allocation included; the keys marked below
  // are thereby forgotten.
  struct Restore {
    ConfigMessageHandler& handler;
    ValueMap& pending;
    KeySet& changed;
    ~Restore() {
      handler.pending_.swap(pending);
      handler.changed_.swap(changed);
    }
  } restore{*this, savedPending, savedChanged};

  for (const auto& [key, value] : registered_) {
    const auto base = settings_.find(key);
    // A value whose text equals the base one gets no mark, so it is not resent.
    if (base != settings_.end() && CompareText(base->second) == CompareText(value)) continue;
    // While not loaded, this clears only marks made earlier in this loop, since the program's
    // marks are set aside. The Save below then refuses.
    CheckLoaded();
    if (ValueIsNull(value)) {
      if (base == settings_.end()) continue;
      keys_.clear();
      settings_.erase(base);
    } else if (base == settings_.end()) {
      keys_.clear();
      settings_.emplace(key, value);
    } else {
      base->second = value;
    }
    changed_.insert(key);
  }
  // Save's result is ignored. After a failed send, Restore discards the marks made here, while the
  // base map keeps the new values.
  Save();
}

// No lock is taken: loaded_ is atomic, and this release store pairs with the acquire loads in
// CheckLoaded, Save and IsLoaded.
void ConfigMessageHandler::SetLoaded(bool loaded) { loaded_.store(loaded, std::memory_order_release); }

bool ConfigMessageHandler::IsLoaded() const { return loaded_.load(std::memory_order_acquire); }

void ConfigMessageHandler::ApplyServiceSettings(const ValueMap& settings) {
  Lock lock(mutex_);
  applying_ = true;
  // Lowers the flag even when a Set throws, so later program Sets of
  // registered keys still reach their pending values.
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{applying_};
  for (const auto& [key, value] : settings) Set(key, value);
}

void RegisterGestureSettings(ConfigMessageHandler& handler) {
  for (const GestureSettingDefault& setting : kGestureSettingDefaults) {
    // A registration replaces any earlier value for the same key.
    handler.RegisterDefault(setting.key, Value(setting.value));
  }
}

}  // namespace Vorn
