#ifndef CLIENT_INTERNAL_LINKCONTROLLER_H
#define CLIENT_INTERNAL_LINKCONTROLLER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/circular_buffer.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "client/Frame.h"

namespace Vorn {

// The host name of the local tracking service, "localhost". The frame code's
// gesture mask and history walks and the controllers' defaults all use it.
const std::string& LocalHostName();

// The one object per service host that every controller of that host shares.
// It owns the frame history (index 0 the newest frame) and the enabled-gesture
// mask that frame population reads.
//
// Link controllers live in a process-wide registry keyed by host; entries are
// never removed, so a link controller, once made, lives until the process
// exits, and a reference to one stays valid as long as the process runs.
//
// Construction must not make any element handle (not even a default Frame):
// it runs under the registry lock, and the invalid objects' initialisation
// takes that lock. So the history ring is built with a capacity only.
//
// Threads and locks. Any thread may call the public operations.
// - The registry lock is taken only inside GetForHost.
// - historyMutex_ (recursive) guards history_. Lock order: the history lock
//   comes after the attach and controller-set locks and before the
//   configuration handler's, the request and the wake-up locks. No element
//   handle is made from nothing (an invalid one) while it is held.
// - gestureMask_ is atomic: population reads it without a lock while the
//   subscription code replaces it.
class LinkController {
 public:
  // The history holds this many frames.
  static constexpr std::size_t kHistoryCapacity = 60;

  // The registry's link controller of `host`, made on first request. The
  // first call in the process also makes sure the process-wide link manager
  // exists in the root context.
  static std::shared_ptr<LinkController> GetForHost(const std::string& host);
  // GetForHost(LocalHostName()), looked up once per process.
  static LinkController& Local();

  // Use GetForHost; public only for the registry's make_shared.
  explicit LinkController(std::string host);
  ~LinkController();
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  const std::string& GetHost() const { return host_; }

  // Bit n set: gesture type code n is wanted by some attached controller.
  uint32_t GetGestureMask() const { return gestureMask_.load(std::memory_order_acquire); }

  // The history frame at `index`, 0 the newest, taken under the history lock;
  // the invalid frame when the index lies outside the history. The handle
  // keeps its frame alive after the frame leaves the history.
  Frame GetHistoryFrame(int index) const;
  // The whole history, newest first, copied under one hold of the history
  // lock: walks over several frames read this so that frames arriving
  // meanwhile cannot shift them.
  std::vector<Frame> GetHistorySnapshot() const;

 private:
  friend class LinkControllerTestPeer;

  mutable boost::recursive_mutex historyMutex_;
  boost::circular_buffer<Frame> history_;  // guarded by historyMutex_; front is the newest
  const std::string host_;
  std::atomic<uint32_t> gestureMask_{0};
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_LINKCONTROLLER_H
