#ifndef CLIENT_LINK_LINKMANAGER_H
#define CLIENT_LINK_LINKMANAGER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <openssl/blowfish.h>

#include "client/link/LinkEndpoint.h"
#include "client/link/LinkTypes.h"
#include "client/link/ZmqHandles.h"
#include "runtime/ContextMember.h"

// A registered endpoint: where sockets opened on it bind or connect.
struct EndpointInfo {
  std::string bindAddress;
  std::string connectAddress;
  int32_t kind = LinkKindPair;             // LinkEndpointKind
  int32_t transport = LinkTransportInProcess;  // LinkTransport
  int32_t port = 0;
  int32_t openCount = 0;  // sockets bound or connected on this endpoint
};

// The process's messaging layer under the service session: one messaging
// context with one I/O thread, a table of 16 socket slots, the named endpoints
// and the payload cipher's key schedule. It opens sockets on named endpoints,
// binds or connects them by fixed rules, and moves single message parts,
// enciphering tcp parts in place (the caller's buffer is overwritten).
//
// One per process: a context member of the root context, created there once
// (AutoRequired<LinkManager>) and kept until exit. Default-constructible for
// that reason. The key schedule is made from the link key seed (see
// LinkKeySettings) when the manager is constructed; a later change of the
// setting needs a new process.
//
// Failure is reported by results (false, null, a count of 0 or less); nothing
// throws but the threading library on mutex failure.
//
// Threads: every operation may be called from any thread. Sends on one slot
// are serialised by its send mutex, receives by its receive mutex; a send and
// a receive on one slot may run at once (the messaging library's socket is
// then used from two threads, so callers use each socket from one thread at a
// time). Blocking sends and receives are built from 50 ms attempts, so
// CloseSlot (from another thread) ends them within about 50 ms.
//
// Locks, outer first: the endpoint mutex, then a slot's receive mutex, then
// its send mutex. Send and Receive hold the endpoint mutex only until they
// hold their slot mutex; CloseSlot holds all three. Callers' locks (the
// session's) come before all of them.
class LinkManager : public ContextMember {
 public:
  static constexpr int32_t kSlotCount = 16;

  // Makes the key schedule and the messaging context (as Init).
  LinkManager();
  LinkManager(const LinkManager&) = delete;
  LinkManager& operator=(const LinkManager&) = delete;

  // CloseAll, then wipes the key schedule.
  ~LinkManager() override;

  // Makes the messaging context when there is none (the next automatic port
  // starts again at 51000). True when a context exists afterwards.
  bool Init();

  // Registers `name`. The first registration of a name wins; later ones change
  // nothing. A negative tcp port takes the next automatic port (51000, 51001,
  // ...). In-process endpoints use "inproc://<name>"; tcp ones bind to
  // "tcp://*:<port>" and connect to "tcp://<host>:<port>", an empty host
  // standing for "localhost". Always true.
  bool RegisterEndpoint(const std::string& name, LinkEndpointKind kind, LinkTransport transport,
                        int32_t port, const std::string& host);

  // Opens a socket of `type` in the lowest free slot and binds or connects it
  // as the endpoint's kind and the type decide (pair: the first binds, later
  // ones connect; publish/subscribe: publish binds, subscribe connects and
  // takes every message; pipeline: pull binds, push connects; request/reply:
  // reply and raw reply bind, request and raw request connect). Bind and
  // connect failures are not detected: such an endpoint carries no traffic.
  // Null for an unknown name, a type outside 0 to 8, no free slot, a socket
  // the library refuses, or when the calling thread's context does not lead
  // to this manager.
  std::unique_ptr<LinkEndpoint> OpenEndpoint(const std::string& name, LinkSocketType type);

  // Sends one part, enciphered in place first on tcp slots, repeating 50 ms
  // attempts until the library takes it or the slot is closed. The bytes sent,
  // or 0 or less: slot outside 0 to 15 or not open, length below 1, or closed
  // before the part went out.
  int32_t Send(int32_t slot, void* data, int32_t length, bool more);

  // Receives one part into `buffer`. Blocking: repeats 50 ms attempts until a
  // part arrives or the slot is closed; an empty part that is a whole message
  // is passed over, one inside a multipart message ends the call with 0.
  // Non-blocking: one attempt. `more` becomes the part's more flag (after a
  // failed attempt, the last part's); it is left alone when the slot is out of
  // range or not open. Gives the part's length, deciphered in place on tcp
  // slots; a length above `capacity` means the part did not fit: it was
  // consumed and the buffer holds nothing valid (nothing is deciphered). 0 or
  // less when nothing was received.
  int32_t Receive(int32_t slot, void* buffer, int32_t capacity, bool blocking, bool& more);

  // The type the open slot was opened with; false for a slot out of range or
  // not open.
  bool GetSlotType(int32_t slot, LinkSocketType& type);

  // Closes the slot's socket, waiting for a send or receive on it to end
  // (one socket time-out at most). False for a slot out of range or not open,
  // or when the library refuses to close (the slot then stays closed to
  // traffic and keeps its socket).
  bool CloseSlot(int32_t slot);

  // Closes every slot (also those other sessions use), forgets every endpoint
  // and terminates the messaging context. Init makes a new one.
  void CloseAll();

  // Sets the routing identity (1 to 255 bytes) of an open slot's socket.
  bool SetSlotIdentity(int32_t slot, const std::string& identity);

  // A copy of the registration of `name`; false when it is not registered.
  bool GetEndpointInfo(const std::string& name, EndpointInfo& info) const;

 private:
  static constexpr uint8_t kOpen = 1;
  static constexpr uint8_t kEnciphered = 2;

  struct Slot {
    // Written under the endpoint mutex while the slot is free (open) or under
    // all three mutexes (close); read under either slot mutex.
    ZmqSocket socket;
    boost::mutex receiveMutex;
    boost::mutex sendMutex;
    // Read without a lock by the retry loops; clearing kOpen stops them.
    std::atomic<uint8_t> flags{0};
    LinkSocketType type = LinkSocketPublish;  // set at open, under the endpoint mutex
    bool inMessage = false;  // the last part received had the more flag; guarded by receiveMutex
  };

  static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
  bool IsOpen(const Slot& slot) const { return (slot.flags.load() & kOpen) != 0; }

  // Takes `slotMutex` (the slot's send or receive mutex) under the endpoint
  // mutex, which it releases before returning, and gives whether the slot
  // enciphers. A lock that owns nothing when the slot is not open. Must not be
  // called holding m_endpointMutex or either slot mutex.
  boost::unique_lock<boost::mutex> LockOpenSlot(Slot& slot, boost::mutex& slotMutex, bool& enciphered);

  // Each requires m_endpointMutex.
  bool OpenSlot(int32_t slot, LinkSocketType type);
  bool BindSlot(int32_t slot, const std::string& address);
  bool ConnectSlot(int32_t slot, const std::string& address);
  bool InitLocked();
  bool CloseSlotLocked(int32_t slot);

  ZmqContext m_context;  // guarded by m_endpointMutex
  std::array<Slot, kSlotCount> m_slots;
  std::map<std::string, EndpointInfo> m_endpoints;  // guarded by m_endpointMutex
  int32_t m_nextAutomaticPort = 51000;              // guarded by m_endpointMutex
  mutable boost::mutex m_endpointMutex;
  BF_KEY m_keySchedule;  // written once by the constructor, then only read
  bool m_cipherEnabled = false;  // guarded by m_endpointMutex
};

#endif  // CLIENT_LINK_LINKMANAGER_H
