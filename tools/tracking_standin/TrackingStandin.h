#ifndef TOOLS_TRACKING_STANDIN_TRACKINGSTANDIN_H
#define TOOLS_TRACKING_STANDIN_TRACKINGSTANDIN_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DataStructures/Vorn.pb.h"
#include "client/link/LinkKeySettings.h"
#include "client/link/ZmqHandles.h"
#include "tools/tracking_standin/PointerScript.h"
#include "tools/tracking_standin/StandinCodec.h"

namespace Vorn {
namespace Tools {

// Malformed traffic the stand-in can send, for the client's recovery paths.
enum class MalformedKind {
  Garbage,             // one part of bytes that are no envelope
  MalformedFirstOfTwo, // a garbage part with the more flag, then a second part
  MalformedFinal,      // a full first part of a valid envelope, then a garbage final part
  Truncated,           // the first part of a two-part envelope alone
  OversizedPart,       // one part of 200 KiB
  EmptyFinalPart,      // a full first part, then an empty final part
  OverCap,             // a message of more than 64 MiB
  WrongKey,            // a valid envelope enciphered under another seed and IV
};

// What became of the reply to a request.
enum class ReplyOutcome {
  Pending,   // not sent yet (a request stalled for a while)
  Withheld,  // never to be sent (a request stalled for good)
  Sent,     // handed to the messaging library for the peer
  Failed,   // could not be sent: the peer had gone or its queue was full
};

// A bounded summary of one request as the stand-in received it.
struct RequestRecord {
  int32_t type = 0;                 // Request.type, 0 when it did not parse
  bool parsed = false;
  bool hasSessionId = false;
  uint32_t sessionId = 0;
  std::size_t size = 0;             // bytes of the envelope, deciphered and joined
  // The decoded request when its encoding is at most kRecordedRequestBytes;
  // a larger one is `trimmed` to its type, session id, configuration keys
  // (with empty values) and requested key names.
  ::Vorn::Message::Request request;
  bool trimmed = false;
  std::vector<std::size_t> partSizes;  // after the routing envelope
  std::vector<bool> partMore;
  int32_t status = -1;              // the status answered; -1 while unanswered
  ReplyOutcome reply = ReplyOutcome::Pending;
};

constexpr std::size_t kRecordedRequestBytes = 16 * 1024;

// What the tracking service does, for tests and for running the locator
// without a device: a server on 127.0.0.1 only, with its own messaging
// context, speaking the link protocol (framing and cipher of the link, under
// the keys it is given).
//
// Command link: a raw reply socket on the command port answers
//   200 authenticate: a new session id, field 4, the event port; the pid sent
//       becomes the focused process of frame events;
//   201 keep-alive: status 0 for a session id it handed out and has not
//       invalidated, else 1;
//   202 set configuration: stores the settings (and publishes them as a
//       configuration event unless told not to);
//   203 get configuration: the stored settings named (all for no names);
//   204 subscribe: status 0;  206 policy flags: echoes them;
//   209 device list: the devices (one by default).
// Requests other than authentication need a valid session id (status 1
// otherwise); an unparseable request gets status 1.
//
// Event link: a publish socket on the event port publishes frame events of a
// simulated pointing tool (PointerScript) at the set rate, and 415 events
// every 500 ms while frames are paused, so it is never silent for 2 s unless
// paused wholly.
//
// Threads: one service thread runs the sockets; every public member function
// may be called from any other thread. Control calls that touch a socket are
// handed to the service thread and wait for it (up to Options::controlTimeout).
//
// The request log keeps a summary of the last Options::requestLogCap requests
// (earlier ones are dropped, oldest first); the count of each type is kept
// for every request received.
class TrackingStandin {
 public:
  enum class EventPortAnnouncement { Actual, Absent, Zero };
  enum class PidMode { Client, Zero };

  struct Options {
    int commandPort = 6438;  // 0: any free port
    int eventPort = 0;       // 0: any free port
    EventPortAnnouncement announce = EventPortAnnouncement::Actual;
    // With Actual: when not 0, the port that authentication replies name
    // instead of the stand-in's own event socket, for a caller that publishes
    // events from a socket of its own (a benchmark's publisher).
    int announcedEventPort = 0;
    double framesPerSecond = 100.0;  // 0 or less: no frames (415 events instead)
    PidMode pidMode = PidMode::Client;
    bool publishConfigChanges = true;
    std::string storePath;  // when set: read at start when it exists, written after each change
    LinkKeySettings keys = LinkKeySettings::Process();
    PointerScript script = PointerScript::Default();
    // How long a control call waits for the service thread (publishing a
    // message of 64 MiB can take seconds on a loaded machine).
    std::chrono::milliseconds controlTimeout{5000};
    std::size_t requestLogCap = 4096;  // at least 1
  };

  explicit TrackingStandin(Options options);
  TrackingStandin(const TrackingStandin&) = delete;
  TrackingStandin& operator=(const TrackingStandin&) = delete;
  ~TrackingStandin();  // Stop

  // Binds both sockets and starts the service thread. False when a port
  // cannot be bound or it already runs.
  bool Start();
  void Stop();

  int CommandPort() const { return m_commandPort.load(); }
  int EventPort() const { return m_eventPort.load(); }

  // --- Control ---
  void PauseFrames(bool paused);  // 415 events keep the link alive
  void PauseAll(bool paused);     // nothing at all is published
  void InvalidateSessions();
  // The next request of `type` is answered after `delay`, or never when the
  // delay is negative.
  void StallNextRequest(int32_t type, std::chrono::milliseconds delay = std::chrono::milliseconds(-1));
  // The next request of any type is answered with malformed bytes.
  void MalformNextReply(MalformedKind kind);
  // The reply to the next request of `type` is changed by `edit` before it
  // goes out (an authentication reply without field 4, a status other than
  // 0, a missing payload...). The service's own state is as for the reply it
  // made; the logged status is the edited one. Runs on the service thread.
  void EditNextReply(int32_t type, std::function<void(::Vorn::Message::Message&)> edit);
  // Rebinds the event socket on `port` (0: any free port); gives the new port,
  // or 0 on failure. Later authentications announce it.
  int RestartEvents(int port);
  void SetConfigValue(const std::string& key, const ::Vorn::Message::Value& value);
  ::Vorn::Message::ConfigSettings Config() const;
  bool SaveConfig(const std::string& path) const;
  void SetDevices(const ::Vorn::Message::DeviceList& devices);
  void SetPointerScript(PointerScript script);  // starts it from its beginning
  // While on, set-configuration requests are answered with status 1 and
  // change nothing, as a service that cannot write its store would.
  void RefuseConfigChanges(bool refuse);

  // Publishes on the event link (the envelope is framed and enciphered).
  bool Publish(const ::Vorn::Message::Message& envelope);
  bool PublishConfigEvent();   // every stored setting
  bool PublishPolicyEvent();
  bool PublishDevicesEvent();  // the device list
  bool PublishLog(const std::string& text);
  bool PublishMalformed(MalformedKind kind);

  // --- Observation ---
  std::vector<RequestRecord> Requests() const;
  // Requests dropped from the front of the log by its cap.
  std::size_t RequestsDropped() const;
  // Waits until `count` requests of `type` were received (dropped ones count).
  bool WaitForRequest(int32_t type, std::chrono::milliseconds timeout, std::size_t count = 1) const;
  // Waits until no logged request has its reply pending.
  bool WaitForReplies(std::chrono::milliseconds timeout) const;
  // Waits until a subscriber has connected to the event socket.
  bool WaitForSubscriber(std::chrono::milliseconds timeout) const;
  uint64_t FramesPublished() const { return m_framesPublished.load(); }
  uint32_t ClientPid() const;
  // The pose of the simulated tool in the frame published last.
  PointerPose LastPose() const;

 private:
  struct DelayedReply {
    std::chrono::steady_clock::time_point due;
    std::vector<std::string> routing;  // routing id and delimiter
    ::Vorn::Message::Message reply;
    uint64_t sequence;  // of the logged request
  };

  void Run();
  bool BindEvents(int port);
  void HandleCommand();
  void HandleSubscriptions();
  ::Vorn::Message::Message Answer(const ::Vorn::Message::Request& request, bool parsed, RequestRecord& record);
  bool SendReply(const std::vector<std::string>& routing, const ::Vorn::Message::Message& reply);
  // Logs `record` (a summary of it), dropping the oldest beyond the cap;
  // gives its sequence number. Requires m_mutex.
  uint64_t Log(RequestRecord record);
  // Sets the outcome of the logged request `sequence` (and its status, unless
  // `status` is -2) when it is still in the log. Takes m_mutex.
  void SettleReply(uint64_t sequence, int32_t status, bool sent);
  bool PublishNow(const ::Vorn::Message::Message& envelope);
  void PublishFrame(std::chrono::steady_clock::time_point now);
  std::vector<std::string> MalformedParts(MalformedKind kind) const;
  bool RunOnServiceThread(std::function<bool()> task) const;
  void Wake() const;
  void StoreChanged();  // requires m_mutex

  const Options m_options;
  const StandinCodec m_codec;

  ZmqContext m_context;
  ZmqSocket m_command;  // raw reply; service thread only once started
  ZmqSocket m_events;   // publish (with subscription notices); service thread only
  int m_wakeFd = -1;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<int> m_commandPort{0};
  std::atomic<int> m_eventPort{0};
  std::atomic<uint64_t> m_framesPublished{0};

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;  // a request was logged or a subscriber came
  mutable std::deque<std::function<void()>> m_tasks;  // guarded by m_mutex
  std::deque<RequestRecord> m_requests;        // guarded by m_mutex
  uint64_t m_requestsDropped = 0;              // guarded by m_mutex
  std::map<int32_t, std::size_t> m_requestCounts;  // by type; guarded by m_mutex
  std::set<uint32_t> m_sessions;               // guarded by m_mutex
  uint32_t m_nextSession;                      // guarded by m_mutex
  uint32_t m_clientPid = 0;                    // guarded by m_mutex
  uint32_t m_policyFlags = 0;                  // guarded by m_mutex
  std::map<std::string, ::Vorn::Message::Value> m_config;  // guarded by m_mutex
  ::Vorn::Message::DeviceList m_devices;       // guarded by m_mutex
  std::map<int32_t, std::chrono::milliseconds> m_stalls;  // guarded by m_mutex
  std::unique_ptr<MalformedKind> m_malformNext;  // guarded by m_mutex
  std::map<int32_t, std::function<void(::Vorn::Message::Message&)>> m_replyEdits;  // guarded by m_mutex
  bool m_framesPaused = false;                 // guarded by m_mutex
  bool m_allPaused = false;                    // guarded by m_mutex
  bool m_refuseConfig = false;                 // guarded by m_mutex
  int m_subscriptions = 0;                     // guarded by m_mutex
  PointerScript m_script;                      // guarded by m_mutex
  std::chrono::steady_clock::time_point m_scriptStart;  // guarded by m_mutex
  PointerPose m_lastPose;                      // guarded by m_mutex
  int64_t m_frameId = 0;                       // service thread only
  std::vector<DelayedReply> m_delayed;         // service thread only
};

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_TRACKING_STANDIN_TRACKINGSTANDIN_H
