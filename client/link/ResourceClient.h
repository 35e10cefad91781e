#ifndef CLIENT_LINK_RESOURCECLIENT_H
#define CLIENT_LINK_RESOURCECLIENT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include "client/link/Heartbeat.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkEndpoint.h"
#include "runtime/Autowired.h"
#include "values/Value.h"

class LinkManager;

namespace Vorn {
namespace Message {
class ConfigSettings;
class DeviceList;
class Message;
class Request;
class Response;
}  // namespace Message
}  // namespace Vorn

// A link controller's session with the tracking service. It owns the two
// links, the command link (a request socket: every request gets exactly one
// reply) and the event link (a subscribe socket on which the service
// publishes), authenticates on demand before any request, keeps the session
// id the service hands out, opens the event link on the port the first
// authentication after a Start names, and arms a 2000 ms heartbeat that
// declares the session lost when no event arrives. Connection changes reach
// the owner through two callbacks.
//
// Requests return bool: true only for a reply of type 101 carrying a response
// with status 0 and the payload the request expects. Nothing is retried. A
// request has no time-out while the service lives; it is released with false
// when the session is declared lost (heartbeat expiry) or by Disconnect or
// Stop, and the command link is then made anew by the next request (a request
// socket cannot be reused after an unanswered request). Failure is reported
// by results; nothing throws but the threading library on mutex or thread
// failure.
//
// Callbacks. The connect callback runs on the thread of the request (or
// keep-alive) whose authentication made a new session, once per new session,
// after that request's exchange and whether or not the request itself
// counted. The disconnect callback runs on the thread that lost the session:
// a failed keep-alive's, or the heartbeat thread at expiry; once per lost
// session. No lock of the session is held while either runs, so they may make
// requests. Both are copied under a small lock of their own and called
// outside it; Disconnect empties them, and a call already under way finishes.
// At expiry the heartbeat thread interrupts itself (the disarm) before the
// disconnect callback; interruption is held off while the callback runs, so
// a boost wait inside it is not cut short, and takes effect at the
// heartbeat's own next wait.
//
// Threads: any thread may call any member function, except that Stop and the
// destructor must not run on the heartbeat thread (inside the disconnect
// callback at expiry): they join that thread.
//
// Locks, outer first:
//   1. the request lock: serialises requests, keep-alives, Start and the
//      second half of Stop; guards the command channel's use, the host and
//      the session state. Held for a whole exchange, EnsureSession included;
//      released before a callback is called.
//   2. the receive lock: serialises ReceiveEvent for the whole wait for an
//      event; Stop takes it (after the request lock) to free the event link.
//   3. the link lock: guards the five owned pointers (the two endpoints, the
//      two channels, the heartbeat), the closed flag and the event-link
//      condition. Held only briefly: to replace or take out a pointer, to
//      kick, arm or disarm the heartbeat, or to close an endpoint (which waits
//      for a send or receive on it to end, one 50 ms socket time-out at most).
//      Never held across an exchange or a receive.
//   4. the heartbeat's lock and the link manager's locks.
// The callback lock is taken alone. Callers' locks (the link controller's)
// come before the request lock; the session never takes a lock of its
// caller's while it holds one of its own.
class ResourceClient {
 public:
  using Callback = boost::function<void()>;

  static constexpr int32_t kDefaultCommandPort = 6438;
  static constexpr int32_t kDefaultEventPort = 6439;
  static constexpr int32_t kHeartbeatPeriodMs = 2000;
  static constexpr uint32_t kClientVersion = 5300;

  // Finds the process's LinkManager from the calling thread's current context
  // (the root, where the link controller registry put it). Sends nothing.
  ResourceClient();
  ResourceClient(const ResourceClient&) = delete;
  ResourceClient& operator=(const ResourceClient&) = delete;

  // Empties the callbacks; when Stop did not run, stops and joins the
  // heartbeat and closes and frees the session's own endpoints and channels
  // (only its own slots: no LinkManager::CloseAll).
  ~ResourceClient();

  // Under the request lock. When no link exists (first Start, or after
  // Stop): silences the protobuf runtime's log output (once per process),
  // takes `host`, makes the messaging context, registers "CommandLink"
  // (request/reply, tcp, CommandPort(), host), opens its request socket and
  // channel, and makes the heartbeat (disarmed). Always stores both callbacks
  // and sets started. When the command endpoint cannot be opened there is no
  // command channel; the next request tries again.
  void Start(const std::string& host, Callback onConnect, Callback onDisconnect);

  // Under the request lock: false when not started; true when a session
  // exists; otherwise authenticates (request 200 with version and pid only),
  // and on success takes the session id, opens the event link when there is
  // none open (the port the reply names when it lies in 1..65535, else
  // 6439; a later authentication keeps the open link and its port), and arms
  // the heartbeat. `authenticated` (when not null) becomes whether this very
  // call made a new session. Does not call the connect callback: a caller
  // that gets `authenticated` true owns that notice.
  bool EnsureSession(bool* authenticated = nullptr);

  // Requests; each takes the request lock, authenticates when no session
  // exists, sends the request with the session id and waits for the reply.
  // True only when the reply counts (see above). What each keeps when it
  // counts is in its comment; on false the out-parameter is unchanged.

  // 204: `names` in order and the flag (always written).
  bool Subscribe(const std::vector<std::string>& names, bool subscribe);
  // Subscribe({name}, subscribe). Overloaded as the interface has it: bind
  // the vector form with a static_cast to its member-pointer type, and pass
  // names as a std::vector (a braced list of texts also matches this form).
  bool Subscribe(const std::string& name, bool subscribe);
  // 202: the settings as ConfigSettings (entries in key order).
  bool SetConfig(const ValueMap& settings);
  // 203 with `keys` in order (the key list is sent also when empty); the
  // reply must carry configSettings, which `settings` becomes a copy of.
  bool GetConfig(const std::vector<std::string>& keys, ::Vorn::Message::ConfigSettings& settings);
  // GetConfig with no keys: every setting.
  bool GetAllConfig(::Vorn::Message::ConfigSettings& settings);
  // 206: the requested flags become `flags` before anything is sent (also
  // when the request fails); the reply must carry policyFlags, which become
  // the confirmed flags.
  bool SetPolicyFlags(uint32_t flags);
  // 209 with no payload; the reply must carry deviceList, which `devices`
  // becomes a copy of.
  bool RequestDeviceList(::Vorn::Message::DeviceList& devices);

  // Under the request lock. With a session: request 201 with the session id
  // and, when `number` is not 0, a ping (field 5 `number`, field 6 `second`,
  // field 7 `first`). A reply that does not count (exchange failed, not a
  // response, status not 0) drops the session: id 0, heartbeat disarmed, the
  // request lock released, the disconnect callback called on this thread
  // (unless the heartbeat dropped that session first), the lock taken again.
  // Without a session (or after dropping it): authenticates, and calls the
  // connect callback on this thread when that made a new session.
  void KeepAlive(uint32_t number, const std::string& first, const std::string& second);

  // Kicks the heartbeat, then, under the receive lock, waits for the next
  // whole message on the event link. True when one arrived and its type is
  // 102 (`message` holds it). False at once when there is no event link (not
  // yet authenticated, it could not be opened, or after Stop); false within
  // one socket time-out when the link is closed (Disconnect, Stop) or closes
  // during the wait. A caller that loops on it must pause after a false
  // result while there is no open event link: WaitForEventLink.
  bool ReceiveEvent(::Vorn::Message::Message& message);

  // Under the link lock: true at once when the event link is open. Otherwise
  // waits until it opens (true), or Disconnect or Stop runs (false), or
  // `timeout` passes (false). A call made after a Disconnect waits its whole
  // timeout (unless the link opens), so a loop of ReceiveEvent and this call
  // never spins.
  bool WaitForEventLink(std::chrono::milliseconds timeout);

  // Closes both endpoints (under the link lock only, never the request lock,
  // so a request or receive blocked on them ends within one socket time-out
  // and gives false), and marks the links closed: an endpoint that a request
  // in flight opens afterwards is closed at once. Then clears started and
  // empties both callbacks. The endpoint and channel objects stay until
  // Stop; a later Start makes the command link anew on the next request.
  void Disconnect();

  // Closes the session's own endpoints, then LinkManager::CloseAll (every
  // slot of the process, the endpoint names, the messaging context). Under
  // the request lock (and the receive lock): session id 0; takes out the
  // heartbeat, frees the command channel, event channel, command endpoint
  // and event endpoint in this order. After releasing the locks, stops and
  // joins the heartbeat (which may be inside a callback that makes a
  // request). Not on the heartbeat thread.
  void Stop();

  // The heartbeat's callback: when started and a session exists, drops it
  // (the id seen becomes 0, unless another thread changed it meanwhile),
  // disarms the heartbeat, closes the command endpoint (releasing a request
  // blocked on a silent service; the next request makes a new one), and calls
  // the disconnect callback. Takes the link lock and the callback lock only,
  // never the request lock.
  void OnHeartbeatTimeout();

  // Lock-free reads, any thread.
  uint32_t GetSessionId() const { return m_sessionId.load(); }  // 0: no session
  uint32_t GetRequestedPolicyFlags() const { return m_requestedPolicyFlags.load(); }
  uint32_t GetConfirmedPolicyFlags() const { return m_confirmedPolicyFlags.load(); }
  bool IsStarted() const { return m_started.load(); }

  // Under the link lock.
  bool IsEventLinkOpen() const;
  // Under the link lock: Disconnect or Stop closed the links and no Start
  // came since (a receive loop then waits for its owner's stop instead).
  bool AreLinksClosed() const;
  bool IsHeartbeatArmed() const;

  // The tcp port of the command link that Start registers: the test
  // override when set, else VORN_SERVICE_COMMAND_PORT from the environment
  // (read once per process; used only when it is a number in 1..65535), else
  // 6438. Both overrides exist for tests and stand-ins only.
  static int32_t CommandPort();
  // Test-only: the port the next Start registers (0 removes the override).
  // Takes effect for a registration made after it (a Stop forgets the
  // endpoint names).
  static void SetCommandPortForTesting(int32_t port);

 private:
  // Requires the request lock. The reply counts and its session check; calls
  // the connect callback (releasing `lock`) when EnsureSession made a new
  // session. `fill` adds the payload, `accept` checks the response's payload
  // and keeps what the request keeps (still under the request lock).
  template <class Fill, class Accept>
  bool RunRequest(boost::unique_lock<boost::mutex>& lock, int32_t type, Fill&& fill, Accept&& accept);

  // The reused request envelope, emptied, with type 100 and Request.type
  // `type`. Requires the request lock.
  ::Vorn::Message::Request& NewRequestLocked(int32_t type);
  // Requires the request lock.
  bool EnsureSessionLocked(bool& authenticated, uint32_t& session);
  // Sends `request` on the command channel and waits for the reply; false
  // when there is no command channel or the exchange failed. After a failed
  // exchange on a link that is no longer open the channel and endpoint are
  // dropped, so that the next request makes them anew.
  bool ExchangeLocked(const ::Vorn::Message::Message& request, ::Vorn::Message::Message& reply);
  // The command channel, made anew (context, registration, socket) when
  // there is none; null when it cannot be made or the links are closed.
  LinkChannel* CommandChannelLocked();
  // Opens the event link on `port` when none is open.
  void OpenEventLinkLocked(int32_t port);
  // Closes both endpoints and marks the links closed; requires m_linkMutex.
  void CloseLinksLocked();
  // Takes the links and the heartbeat out and frees them; stops and joins
  // the heartbeat after every lock is released. With `closeAll` (Stop) also
  // LinkManager::CloseAll.
  void ReleaseLinks(bool closeAll);
  void CallConnect();
  void CallDisconnect();

  Autowired<LinkManager> m_manager;

  // Owned links and heartbeat. Replaced or taken out under the request lock
  // and the link lock (the event ones also under the receive lock, once made);
  // read under the request lock (command channel), the receive lock (event
  // channel) or the link lock (all).
  std::unique_ptr<LinkEndpoint> m_commandEndpoint;
  std::unique_ptr<LinkChannel> m_commandChannel;
  std::unique_ptr<LinkEndpoint> m_eventEndpoint;
  std::unique_ptr<LinkChannel> m_eventChannel;
  std::unique_ptr<Heartbeat> m_heartbeat;

  std::string m_host = "localhost";  // guarded by m_requestMutex
  // Written without the request lock by the heartbeat thread.
  std::atomic<uint32_t> m_sessionId{0};
  std::atomic<uint32_t> m_requestedPolicyFlags{0};
  std::atomic<uint32_t> m_confirmedPolicyFlags{0};  // written under m_requestMutex

  boost::mutex m_requestMutex;
  boost::mutex m_receiveMutex;
  mutable boost::mutex m_linkMutex;
  boost::condition_variable m_eventLinkChanged;  // with m_linkMutex
  bool m_linksClosed = false;       // guarded by m_linkMutex: Disconnect/Stop ran, Start not since
  uint64_t m_closeGeneration = 0;   // guarded by m_linkMutex: counts Disconnects and Stops

  boost::mutex m_callbackMutex;
  Callback m_onConnect;     // guarded by m_callbackMutex
  Callback m_onDisconnect;  // guarded by m_callbackMutex

  std::atomic<bool> m_started{false};  // written under m_requestMutex

  // Reused by every request under m_requestMutex.
  std::unique_ptr<::Vorn::Message::Message> m_requestMessage;
  std::unique_ptr<::Vorn::Message::Message> m_replyMessage;
};

#endif  // CLIENT_LINK_RESOURCECLIENT_H
