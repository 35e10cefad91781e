/*
 * Keeps one controller's listener set, its single attached handle and its gesture mask, and passes
 * connection, frame and configuration queries on to the link controller shared by every controller
 * on the same host. Attach and Detach set and clear the attached handle. While a handle is
 * attached, AddListener and RemoveListener call back and notify the link controller before they
 * change the set. Feature-name and gesture edits go through ChangeFeatureNames, which applies the
 * given edit under the link controller's lock. Writers of the listener set hold an upgrade lock
 * and make it exclusive only for the insert, erase or clear.
 */
#include "client/internal/ControllerImplementation.h"

#include <cassert>

#include <boost/thread/lock_types.hpp>

#include "client/Listener.h"
#include "client/internal/GestureCodes.h"
#include "client/internal/LinkController.h"

namespace Vorn {
namespace {

using UpgradeLock = boost::upgrade_lock<boost::shared_mutex>;
using ExclusiveLock = boost::upgrade_to_unique_lock<boost::shared_mutex>;

// Bit `type` of a gesture mask; 0 for a code outside 0 to 31.
uint32_t GestureBit(int type) { return type >= 0 && type < 32 ? (1u << static_cast<unsigned>(type)) : 0u; }

}  // namespace

// Built once on first call as a function-local static, so every caller gets the same set; the
// constructor copies it into featureNames_.
const std::set<std::string>& ControllerImplementation::DefaultFeatureNames() {
  static const std::set<std::string> names{"FingerPoints", "PalmPoints", "Motions", "InteractionBox"};
  return names;
}

ControllerImplementation::ControllerImplementation(const std::string& host)
    : linkController_(LinkController::GetForHost(host)), featureNames_(DefaultFeatureNames()) {}

// The removal notices go out under the upgrade lock alone, so readers can still copy the set; the
// lock becomes exclusive only afterwards, for the clear.
ControllerImplementation::~ControllerImplementation() {
  UpgradeLock lock(listenersMutex_);
  if (attached_.load(std::memory_order_acquire) != nullptr) {
    for (Listener* listener : listeners_) linkController_->NotifyListenerRemoved(this, listener);
  }
  ExclusiveLock exclusive(lock);
  listeners_.clear();
}

bool ControllerImplementation::Attach(Controller& controller) {
  UpgradeLock lock(listenersMutex_);
  // A second Attach fails without reaching the link controller, and the handle is stored only once
  // the link controller has accepted it, so a refused attach leaves the handle null.
  if (attached_.load(std::memory_order_acquire) != nullptr) return false;
  if (!linkController_->AttachController(&controller)) return false;
  attached_.store(&controller, std::memory_order_release);
  return true;
}

bool ControllerImplementation::Detach(Controller& controller) {
  UpgradeLock lock(listenersMutex_);
  // Only the handle that attached may detach; any other handle, or a call while nothing is
  // attached, gets false.
  if (attached_.load(std::memory_order_acquire) != &controller) return false;
  linkController_->DetachController(&controller);
  attached_.store(nullptr, std::memory_order_release);
  return true;
}

bool ControllerImplementation::AddListener(Listener* listener) {
  assert(!linkController_->IsOwnWorkerThread() && "a listener callback must not add listeners");
  UpgradeLock lock(listenersMutex_);
  // Null and duplicate listeners are refused, so each listener is in the set at most once and
  // hears of the attachment once.
  if (listener == nullptr || listeners_.count(listener) != 0) return false;
  if (Controller* attached = attached_.load(std::memory_order_acquire)) {
    // Before the insertion, so the dispatcher reaches the listener only after
    // these; an exception from OnAttached leaves the set unchanged.
    listener->OnAttached(*attached);
    linkController_->NotifyListenerAdded(this, listener);
  }
  // Making the lock exclusive only after the callbacks keeps the hold short: the dispatcher's
  // shared copies are blocked only during the insert.
  ExclusiveLock exclusive(lock);
  listeners_.insert(listener);
  return true;
}

bool ControllerImplementation::RemoveListener(Listener* listener) {
  assert(!linkController_->IsOwnWorkerThread() && "a listener callback must not remove listeners");
  {
    UpgradeLock lock(listenersMutex_);
    if (listener == nullptr || listeners_.count(listener) == 0) return false;
    if (attached_.load(std::memory_order_acquire) != nullptr) {
      linkController_->NotifyListenerRemoved(this, listener);
    }
    ExclusiveLock exclusive(lock);
    listeners_.erase(listener);
  }
  // A dispatcher pass that copied the set before the erase may still be
  // calling the listener; passes run under the controller-set lock, so once
  // that lock has been taken here no such pass is left, and the caller may
  // destroy the listener.
  linkController_->WaitForCallbacks();
  return true;
}

// Returns a copy, so the caller can iterate without the lock while other threads add or remove
// listeners.
std::set<Listener*> ControllerImplementation::GetListeners() const {
  boost::shared_lock<boost::shared_mutex> lock(listenersMutex_);
  return listeners_;
}

bool ControllerImplementation::AddFeatureNames(const std::vector<std::string>& names) {
  // The edit reports a change even when every name was already present; the result is whatever
  // ChangeFeatureNames returns.
  return linkController_->ChangeFeatureNames(*this, [&names](std::set<std::string>& featureNames) {
    featureNames.insert(names.begin(), names.end());
    return true;
  });
}

bool ControllerImplementation::RemoveFeatureNames(const std::vector<std::string>& names) {
  return linkController_->ChangeFeatureNames(*this, [&names](std::set<std::string>& featureNames) {
    for (const std::string& name : names) featureNames.erase(name);
    return true;
  });
}

void ControllerImplementation::EnableGesture(int type, bool enable) {
  // Codes outside 0 to 31, such as -1 or 32, give a zero bit and are ignored.
  const uint32_t bit = GestureBit(type);
  if (bit == 0) return;
  // Under the controller-set lock, so that the mask and the names change
  // together when two threads enable and disable one gesture at once.
  linkController_->ChangeFeatureNames(*this, [&](std::set<std::string>& featureNames) {
    const uint32_t mask = gestureMask_.load(std::memory_order_relaxed);
    // Setting a bit that is already set, or clearing one that is already clear, returns false: the
    // names stay untouched and no change is reported.
    if (((mask & bit) != 0) == enable) return false;
    gestureMask_.store(enable ? (mask | bit) : (mask & ~bit), std::memory_order_release);
    const char* name = GestureNameFromType(type);
    // A type with a bit but no name keeps the updated mask, yet reports no name change.
    if (name == nullptr) return false;
    if (enable) {
      featureNames.insert(name);
    } else {
      featureNames.erase(name);
    }
    return true;
  });
}

bool ControllerImplementation::IsGestureEnabled(int type) const {
  // Out-of-range codes give a zero bit, so they always read as disabled.
  return (gestureMask_.load(std::memory_order_acquire) & GestureBit(type)) != 0;
}

// These calls read or set the host's shared link controller, so every controller on the same host
// sees the same connection, focus, policy flags and frames.
bool ControllerImplementation::IsConnected() const { return linkController_->IsConnected(); }

bool ControllerImplementation::IsServiceConnected() const { return linkController_->IsServiceConnected(); }

bool ControllerImplementation::HasFocus() const { return linkController_->HasFocus(); }

uint32_t ControllerImplementation::GetPolicyFlags() const { return linkController_->GetPolicyFlags(); }

void ControllerImplementation::SetPolicyFlags(uint32_t flags) { linkController_->SetPolicyFlags(flags); }

void ControllerImplementation::SetNoFocusNeeded(bool noFocusNeeded) {
  linkController_->SetNoFocusNeeded(noFocusNeeded);
}

Frame ControllerImplementation::GetFrame(int history) const { return linkController_->GetHistoryFrame(history); }

Config ControllerImplementation::GetConfig() const { return linkController_->GetConfig(); }

DeviceList ControllerImplementation::GetDevices() const { return linkController_->GetDevices(); }

ScreenList ControllerImplementation::GetScreens() const { return linkController_->GetScreens(); }

const std::string& ControllerImplementation::GetHost() const { return linkController_->GetHost(); }

}  // namespace Vorn
