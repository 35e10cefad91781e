#ifndef CLIENT_LINK_LINKENDPOINT_H
#define CLIENT_LINK_LINKENDPOINT_H

#include <atomic>
#include <cstdint>

#include "client/link/LinkPartIO.h"
#include "client/link/LinkTypes.h"
#include "runtime/Autowired.h"

class LinkManager;

// The handle of one open socket slot of the process's LinkManager, made by
// LinkManager::OpenEndpoint and owned by its caller. Every operation forwards
// to the LinkManager with the endpoint's slot index and has its contract;
// without a LinkManager, or once closed, they give 0 or false.
//
// Threads: the operations may be called from any thread; Close may run while
// another thread is blocked in Send or Receive on the same endpoint and ends
// that call within one socket time-out (50 ms).
class LinkEndpoint : public LinkPartIO {
 public:
  // Finds the LinkManager of the calling thread's current context or its
  // ancestors. The endpoint starts closed (slot -1). Throws as Autowired.
  LinkEndpoint();
  LinkEndpoint(const LinkEndpoint&) = delete;
  LinkEndpoint& operator=(const LinkEndpoint&) = delete;

  // Closes the slot as Close does.
  ~LinkEndpoint() override;

  int32_t Send(void* data, int32_t length, bool more) override;
  int32_t Receive(void* buffer, int32_t capacity, bool blocking, bool& more) override;
  bool GetSocketType(LinkSocketType& type) override;

  // Forgets the slot (index -1) and closes it. False when it was already
  // closed or the manager refused.
  bool Close();

  // The slot index, -1 when closed.
  int32_t GetSlot() const { return m_slot.load(); }

  // The manager the endpoint forwards to; null when none was found.
  LinkManager* GetManager() const { return m_manager.get(); }

 private:
  friend class LinkManager;

  Autowired<LinkManager> m_manager;
  // Atomic: Close runs unlocked on one thread while another sends or receives.
  std::atomic<int32_t> m_slot{-1};
};

#endif  // CLIENT_LINK_LINKENDPOINT_H
