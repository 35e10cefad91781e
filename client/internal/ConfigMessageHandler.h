#ifndef CLIENT_INTERNAL_CONFIGMESSAGEHANDLER_H
#define CLIENT_INTERNAL_CONFIGMESSAGEHANDLER_H

#include <array>
#include <atomic>
#include <string>

#include <boost/thread/recursive_mutex.hpp>

#include "client/internal/ConfigHandler.h"
#include "client/internal/ConfigHandlerOwner.h"
#include "values/Value.h"

namespace Vorn {

// The handler behind a host's configuration, kept in step with the tracking
// service. The base map holds the service's settings; the handler remembers
// which keys were set since the last successful save (the change marks) and
// Save sends exactly those, in one request, through its owner.
//
// Beside them it holds registered settings: application-local keys (the ten
// gesture settings) whose values belong to this program. A program's Set of a
// registered key only changes its pending value, which Get returns at once;
// Save makes pending values the registered ones and, while the owner has the
// focus, pushes every registered value that differs from the base map to the
// service (ApplyRegistered).
//
// Loaded state: until the owner marks the configuration loaded from the
// service, Save refuses (false, nothing sent) and every CheckLoaded, which the
// base Get and Set run first, forgets the change marks. Settings applied from
// the service (ApplyServiceSettings) are marked like any Set, so the next
// successful Save sends them back with their current values together with the
// program's own changes.
//
// Removals are never sent: the set-configuration request can only carry
// values. Set with the null marker removes the key from the base map and marks
// it, and the next Save leaves it out and still reports success.
//
// Threads and locks. Any thread may call every operation; each takes mutex_
// (recursive) for its whole duration, and the inherited ReplaceAll, Clear and
// GetKeys are overridden to run under it too. Save and ApplyRegistered call
// the owner's SendConfig and HasFocus with mutex_ held, so Save blocks every
// other use of the configuration while its request is under way.
// Lock order: the owner's history lock before mutex_; mutex_ before the
// session's request lock. Nothing here calls back into the owner beyond
// SendConfig and HasFocus.
class ConfigMessageHandler : public ConfigHandler {
 public:
  // No owner, not loaded, nothing registered, pending or marked.
  ConfigMessageHandler();
  ~ConfigMessageHandler() override;

  // Sets the owner (not owned; null for none). Save refuses while there is
  // none. Called by the owner's constructor, before the handler is shared.
  void SetOwner(ConfigHandlerOwner* owner);

  // While not loaded, forgets every change mark. Returns the loaded flag.
  bool CheckLoaded() override;

  // Refuses with false, changing nothing, while not loaded or without an
  // owner. Otherwise makes each pending value of a still registered key its
  // registered value (pending values of keys no longer registered are
  // dropped); when any was promoted and the owner has the focus, runs
  // ApplyRegistered (a request of its own). Then sends every marked key
  // still present in the base map, with its base value, in one SendConfig.
  // On success the marks are cleared and the result is true; on failure they
  // stay for the next Save and the result is false. True without a request
  // when nothing is marked.
  bool Save() override;

  // The base operations, under mutex_. ReplaceAll and Clear leave the change
  // marks, registered settings and pending values alone.
  void ReplaceAll(const ValueMap& settings) override;
  void Clear() override;

  // The pending value of `key` when there is one, else its registered value,
  // else the base Get (which runs CheckLoaded; the null marker when absent).
  Value Get(const std::string& key) override;

  // For a registered key (except while ApplyServiceSettings runs): its
  // pending value becomes a copy of `value`, the null marker included; true.
  // For any other key: the base Set (which runs CheckLoaded; the null marker
  // removes the key), and when it returns true the key is marked changed.
  bool Set(const std::string& key, const Value& value) override;

  // The keys of the base map (registered and pending values not included).
  // The reference is to the handler's cached set, valid only until the next
  // change of the base map: single-threaded use only, never while another
  // thread may change the configuration.
  const KeySet& GetKeys() override;

  // Registers `key` as an application-local setting with `value`, replacing
  // an earlier registration; the null marker removes the registration (the
  // key then behaves as any service key). Pending values and the base map are
  // not touched. Always true.
  bool RegisterDefault(const std::string& key, const Value& value);

  // Pushes the registered settings into the service configuration without
  // disturbing the program's own changes: with the pending values and change
  // marks set aside, every registered value whose compact JSON text differs
  // from the base value (or whose key the base map lacks) is written into the
  // base map (the null marker removes the key, which is then not sent) and
  // marked, Save sends them, and the set-aside pending values and marks are
  // put back whether or not the send succeeded. After a failed send the base
  // map already holds the registered values, so they are not pushed again
  // until the base map changes. JSON texts compare doubles to six significant
  // digits. Called by Save and by the owner when the program gains the focus.
  void ApplyRegistered();

  // --- For the owner. ---

  // The loaded flag: set by the owner once the service returned all its
  // settings on the current connection, cleared at disconnection and at the
  // last detach. Lock-free: callable with any lock held or none.
  void SetLoaded(bool loaded);
  bool IsLoaded() const;

  // Applies settings received from the service (a load or a configuration
  // event) as one step under mutex_: raises the applying flag, runs Set for
  // every entry in key order (every key, registered ones included, goes to
  // the base map and is marked changed), lowers the flag. A program's Set on
  // another thread waits until the step is over, so it never finds the flag
  // raised and a registered key it sets always lands in its pending value.
  void ApplyServiceSettings(const ValueMap& settings);

 private:
  mutable boost::recursive_mutex mutex_;
  ConfigHandlerOwner* owner_ = nullptr;  // guarded by mutex_
  KeySet changed_;                       // guarded by mutex_
  ValueMap registered_;                  // guarded by mutex_
  ValueMap pending_;                     // guarded by mutex_
  bool applying_ = false;                // guarded by mutex_; only ApplyServiceSettings raises it
  std::atomic<bool> loaded_{false};      // written by the owner without mutex_
  bool clearing_ = false;                // guarded by mutex_
};

// One application-local gesture setting and its default.
struct GestureSettingDefault {
  const char* key;
  double value;
};

// The ten gesture settings every link controller registers, in the order it
// registers them. 4.7123889803847 is the stored value as written, not the
// double nearest to 1.5 pi.
inline constexpr std::array<GestureSettingDefault, 10> kGestureSettingDefaults{{
    {"Gesture.Circle.MinRadius", 5.0},
    {"Gesture.Circle.MinArc", 4.7123889803847},
    {"Gesture.Swipe.MinLength", 150.0},
    {"Gesture.Swipe.MinVelocity", 1000.0},
    {"Gesture.ScreenTap.MinForwardVelocity", 50.0},
    {"Gesture.ScreenTap.HistorySeconds", 0.1},
    {"Gesture.ScreenTap.MinDistance", 3.0},
    {"Gesture.KeyTap.MinDownVelocity", 50.0},
    {"Gesture.KeyTap.HistorySeconds", 0.1},
    {"Gesture.KeyTap.MinDistance", 5.0},
}};

// Registers the ten gesture settings with their defaults, as double values,
// in the order of kGestureSettingDefaults. Called by the link controller's
// constructor after it set itself as the handler's owner.
void RegisterGestureSettings(ConfigMessageHandler& handler);

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONFIGMESSAGEHANDLER_H
