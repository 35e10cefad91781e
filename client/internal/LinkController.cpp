#include "client/internal/LinkController.h"

#include <map>
#include <mutex>
#include <utility>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "client/internal/InvalidObjects.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"
#include "runtime/CoreContext.h"
#include "runtime/GlobalCoreContext.h"

namespace Vorn {
namespace {

// The registry of link controllers: made on first use, destroyed at process
// exit (which destroys the link controllers).
struct LinkControllerRegistry {
  boost::mutex mutex;
  std::map<std::string, std::shared_ptr<LinkController>> controllers;  // guarded by mutex
};

LinkControllerRegistry& Registry() {
  static LinkControllerRegistry registry;
  return registry;
}

// Makes sure the process-wide link manager exists in the root context, so that
// every slot for it in the process finds the same one. Runs once, from the
// first GetForHost.
void EnsureGlobalLinkManager() {
  std::shared_ptr<CoreContext> previous = CoreContext::MakeCurrent(GlobalCoreContext::Instance());
  // The caller's context comes back even when making the manager throws.
  struct RestoreOnExit {
    std::shared_ptr<CoreContext>& saved;
    ~RestoreOnExit() { CoreContext::RestoreCurrent(saved); }
  } restore{previous};
  // Finds the manager in the root, or makes one and adds it there; the slot
  // itself is not kept.
  AutoRequired<LinkManager> linkManager;
}

}  // namespace

const std::string& LocalHostName() {
  static const std::string host("localhost");
  return host;
}

std::shared_ptr<LinkController> LinkController::GetForHost(const std::string& host) {
  LinkControllerRegistry& registry = Registry();
  static std::once_flag linkManagerMade;
  std::call_once(linkManagerMade, EnsureGlobalLinkManager);

  boost::lock_guard<boost::mutex> lock(registry.mutex);
  std::shared_ptr<LinkController>& entry = registry.controllers[host];
  if (!entry) entry = std::make_shared<LinkController>(host);
  return entry;
}

LinkController& LinkController::Local() {
  // Entries are never removed, so the pointer stays valid for the process.
  static LinkController* const local = GetForHost(LocalHostName()).get();
  return *local;
}

LinkController::LinkController(std::string host)
    : history_(kHistoryCapacity), host_(std::move(host)) {}

LinkController::~LinkController() = default;

Frame LinkController::GetHistoryFrame(int index) const {
  {
    boost::lock_guard<boost::recursive_mutex> lock(historyMutex_);
    if (index >= 0 && static_cast<std::size_t>(index) < history_.size()) {
      return history_[static_cast<std::size_t>(index)];
    }
  }
  // Outside the lock: the invalid frame's first use takes the registry lock.
  return InvalidFrame();
}

std::vector<Frame> LinkController::GetHistorySnapshot() const {
  std::vector<Frame> snapshot;
  boost::lock_guard<boost::recursive_mutex> lock(historyMutex_);
  snapshot.reserve(history_.size());
  for (const Frame& frame : history_) snapshot.push_back(frame);
  return snapshot;
}

}  // namespace Vorn
