#include "tools/tracking_standin/TrackingStandin.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <sstream>

#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>
#include <google/protobuf/stubs/logging.h>

#include "DataStructures/EnvelopeParse.h"
#include "DataStructures/MessageConverters.h"
#include "client/link/LinkTypes.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"
#include "values/AtomicFile.h"
#include "values/Json.h"
#include "values/Value.h"

namespace Vorn {
namespace Tools {
namespace {

namespace wire = ::Vorn::Message;
using Clock = std::chrono::steady_clock;

// While frames are paused but not everything, an Unhandled event goes out at this interval instead
// of frames.
constexpr auto kTickInterval = std::chrono::milliseconds(500);
// Both sockets bind only on the loopback interface.
const std::string kBindHost = "tcp://127.0.0.1:";

std::string Decimal(int value) {
  char text[16];
  // An int needs at most 11 characters, so the buffer always holds the result.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The port of the address a socket bound last ("tcp://127.0.0.1:<port>").
int BoundPort(void* socket) {
  char address[256] = {};
  size_t size = sizeof address;
  if (zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, address, &size) != 0) return 0;
  std::string text(address);
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  const char* begin = text.c_str() + colon + 1;
  const char* end = text.c_str() + text.size();
  if (std::from_chars(begin, end, port).ec != std::errc()) return 0;
  return port;
}

bool BindLocal(ZmqSocket& socket, int port) {
  // Port 0 binds "*", which lets the library choose a free port; BoundPort reads it back
  // afterwards.
  std::string address = kBindHost + (port == 0 ? std::string("*") : Decimal(port));
  return zmq_bind(socket.get(), address.c_str()) == 0;
}

wire::Message EventEnvelope(wire::Event::EventType type) {
  wire::Message envelope;
  envelope.set_type(wire::Message::Event);
  envelope.mutable_event()->set_type(type);
  return envelope;
}

// A log event whose serialised form is at least `size` bytes.
std::string LogEnvelopeBytes(std::size_t size) {
  wire::Message envelope = EventEnvelope(wire::Event::Log);
  // The envelope is larger than `size` by its framing. MalformedParts uses this to force a known
  // number of parts.
  envelope.mutable_event()->mutable_logmessage()->set_text(std::string(size, 'L'));
  return envelope.SerializeAsString();
}

wire::DeviceList DefaultDevices() {
  wire::DeviceList list;
  wire::Device* device = list.add_devices();
  device->set_id(1);
  device->set_text("STANDIN-0001");
  device->set_viewanglex(2.0f);
  device->set_viewanglez(1.7f);
  device->set_range(600.0f);
  wire::Vector* centre = device->mutable_centre();
  centre->set_x(0.0f);
  centre->set_y(0.0f);
  centre->set_z(0.0f);
  wire::Vector* b = device->mutable_vectorb();
  b->set_x(1.0f);
  b->set_y(0.0f);
  wire::Vector* c = device->mutable_vectorc();
  c->set_x(0.0f);
  c->set_y(1.0f);
  // The client ignores a device whose kind is left at its default.
  device->set_kind(wire::Device::KindA);
  return list;
}

// The protobuf runtime's default handler writes every malformed request to
// standard error; the stand-in counts them in its log instead. Setting the
// handler is not thread-safe, hence once per process.
void SilenceProtobufLog() {
  static std::once_flag once;
  // call_once makes concurrent constructions install the handler exactly once.
  std::call_once(once, [] { google::protobuf::SetLogHandler(nullptr); });
}

// What the request log keeps of a request whose encoding is large.
wire::Request Trimmed(const wire::Request& request) {
  wire::Request kept;
  kept.set_type(request.type());
  if (request.has_sessionid()) kept.set_sessionid(request.sessionid());
  if (request.has_configsettings()) {
    wire::ConfigSettings* settings = kept.mutable_configsettings();
    for (const wire::KeyValue& kv : request.configsettings().settings()) {
      wire::KeyValue* summary = settings->add_settings();
      summary->set_key(kv.key());
      // Each key is kept with an empty value, so the log shows which keys were sent without their
      // contents.
      summary->mutable_value();
    }
  }
  if (request.has_configkeys()) *kept.mutable_configkeys() = request.configkeys();
  return kept;
}

// Narrows to float for the frame builder.
Xyz ToXyz(const Point3& p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

}  // namespace

TrackingStandin::TrackingStandin(Options options)
    : m_options(std::move(options)), m_codec(m_options.keys), m_script(m_options.script) {
  SilenceProtobufLog();
  std::random_device random;
  // Session ids start between 0x1000 and 0x10FFF and count up from there.
  m_nextSession = 0x1000u + (random() & 0xFFFFu);
  m_devices = DefaultDevices();
  if (!m_options.storePath.empty()) {
    std::ifstream in(m_options.storePath, std::ios::binary);
    ::Value stored;
    // A missing or unreadable file, or JSON that is not a map, leaves the config empty.
    if (in && ReadJson(in, stored)) {
      if (const ValueMap* map = stored.Get<ValueMap>()) {
        for (const auto& entry : *map) {
          wire::Value value;
          ValueToMessage(entry.second, &value);
          m_config[entry.first] = value;
        }
      }
    }
  }
}

TrackingStandin::~TrackingStandin() { Stop(); }

bool TrackingStandin::Start() {
  // Start is refused while running or while a finished thread has not been joined.
  if (m_running.load() || m_thread.joinable()) return false;
  m_context = ZmqContext::Create(1);
  if (!m_context) return false;
  m_command = ZmqSocket::Create(m_context, ZMQ_ROUTER);
  // With zero linger, closing discards unsent replies, so Stop does not wait on them.
  m_command.SetInt(ZMQ_LINGER, 0);
  // A reply that cannot be queued (its peer gone, its queue full) fails the
  // send instead of vanishing, so that the log can say so.
  m_command.SetInt(ZMQ_ROUTER_MANDATORY, 1);
  // Any failure closes both sockets and terminates the context, so Start can be called again.
  if (!m_command || !BindLocal(m_command, m_options.commandPort) || !BindEvents(m_options.eventPort)) {
    m_command.Close();
    m_events.Close();
    m_context.Terminate();
    return false;
  }
  // The actual ports are stored, which matters when port 0 let the library choose.
  m_commandPort.store(BoundPort(m_command.get()));
  // Run polls this descriptor so that Wake can interrupt the poll early.
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The script clock starts here; SetPointerScript resets it.
    m_scriptStart = Clock::now();
  }
  // m_running is set before the thread starts, so Run's loop is entered.
  m_running.store(true);
  m_thread = std::thread(&TrackingStandin::Run, this);
  return true;
}

void TrackingStandin::Stop() {
  // m_running is cleared first, then the thread is woken and joined. The sockets are closed only
  // after that, so the service thread never uses a closed socket.
  m_running.store(false);
  if (m_thread.joinable()) {
    Wake();
    m_thread.join();
  }
  m_command.Close();
  m_events.Close();
  m_context.Terminate();
  if (m_wakeFd >= 0) {
    close(m_wakeFd);
    m_wakeFd = -1;
  }
  // Waiting control calls give up.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clearing the queue destroys the unfulfilled promises. Their futures then throw future_error,
  // which RunOnServiceThread turns into false.
  m_tasks.clear();
}

bool TrackingStandin::BindEvents(int port) {
  ZmqSocket events = ZmqSocket::Create(m_context, ZMQ_XPUB);
  if (!events) return false;
  events.SetInt(ZMQ_LINGER, 0);
  // Verbose mode passes every subscribe message up, not only the first per topic, so
  // HandleSubscriptions sees each one.
  events.SetInt(ZMQ_XPUB_VERBOSE, 1);
  // A port just released by a restart may take a moment to come free.
  bool bound = BindLocal(events, port);
  // Only a fixed port is retried: 20 tries 50 ms apart, up to about one second.
  for (int attempt = 0; !bound && port != 0 && attempt < 20; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bound = BindLocal(events, port);
  }
  if (!bound) return false;
  // m_events is replaced only after a successful bind.
  m_events = std::move(events);
  m_eventPort.store(BoundPort(m_events.get()));
  return true;
}

void TrackingStandin::Wake() const {
  if (m_wakeFd < 0) return;
  uint64_t one = 1;
  // Writing 1 adds to the eventfd counter, which makes the poll see it as readable.
  ssize_t written = write(m_wakeFd, &one, sizeof one);
  (void)written;  // a full counter already wakes the thread
}

bool TrackingStandin::RunOnServiceThread(std::function<bool()> task) const {
  if (!m_running.load()) return false;
  // On the service thread the task runs at once, because queueing it there and waiting would block
  // the thread that has to run it.
  if (std::this_thread::get_id() == m_thread.get_id()) return task();
  auto promise = std::make_shared<std::promise<bool>>();
  std::future<bool> result = promise->get_future();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The task holds the promise through a shared_ptr, so the promise outlives a caller that has
    // already timed out.
    m_tasks.push_back([promise, task]() { promise->set_value(task()); });
  }
  Wake();
  // The result is false when the task does not finish within controlTimeout.
  if (result.wait_for(m_options.controlTimeout) != std::future_status::ready) return false;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;  // stopped before the task ran
  }
}

void TrackingStandin::Run() {
  Clock::time_point nextFrame = Clock::now();
  Clock::time_point lastPublish = Clock::now();
  const bool framesOn = m_options.framesPerSecond > 0.0;
  // For example, 60 frames per second give a period of about 16.7 ms. With frames off, the period
  // is the largest duration, so frames never fall due.
  const auto framePeriod = framesOn ? std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(1.0 / m_options.framesPerSecond))
                                    : Clock::duration::max();
  while (m_running.load()) {
    bool framesPaused;
    bool allPaused;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      framesPaused = m_framesPaused || !framesOn;
      allPaused = m_allPaused;
    }
    Clock::time_point now = Clock::now();
    Clock::time_point wake = now + std::chrono::milliseconds(100);
    // The poll waits at most 100 ms and ends earlier for the next frame, the next tick or the
    // earliest delayed reply.
    if (!allPaused) wake = std::min(wake, framesPaused ? lastPublish + kTickInterval : nextFrame);
    for (const DelayedReply& d : m_delayed) wake = std::min(wake, d.due);
    // A deadline already passed gives a zero timeout, so the poll only checks for input.
    long timeout = std::max<long>(0, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));

    // Without an event socket (a failed restart) its entry polls nothing.
    zmq_pollitem_t items[3] = {{nullptr, m_wakeFd, ZMQ_POLLIN, 0},
                               {m_command.get(), 0, ZMQ_POLLIN, 0},
                               {m_events.get(), 0, ZMQ_POLLIN, 0}};
    zmq_poll(items, m_events ? 3 : 2, timeout);
    if (items[0].revents & ZMQ_POLLIN) {
      uint64_t count = 0;
      // Reading resets the eventfd counter to zero, so the next poll waits again.
      ssize_t got = read(m_wakeFd, &count, sizeof count);
      (void)got;
    }
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Tasks are swapped out under the lock and run without it, so they do not hold up other
      // threads that need m_mutex.
      tasks.swap(m_tasks);
    }
    for (auto& task : tasks) task();
    if (items[1].revents & ZMQ_POLLIN) HandleCommand();
    if (m_events && (items[2].revents & ZMQ_POLLIN)) HandleSubscriptions();

    now = Clock::now();
    for (size_t i = 0; i < m_delayed.size();) {
      if (m_delayed[i].due <= now) {
        // A stalled reply is sent to the routing frames that were saved when its request arrived.
        const bool sent = SendReply(m_delayed[i].routing, m_delayed[i].reply);
        // The record gets the reply's real status here, replacing the -1 it was given while
        // stalled.
        SettleReply(m_delayed[i].sequence, m_delayed[i].reply.response().status(), sent);
        m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The flags are read again, because the tasks and commands just run may have changed them.
      framesPaused = m_framesPaused || !framesOn;
      allPaused = m_allPaused;
    }
    if (!allPaused && !framesPaused && now >= nextFrame) {
      PublishFrame(now);
      lastPublish = now;
      // Adding the period keeps a steady cadence. After a 100 ms stall at a 16 ms period,
      // nextFrame + 16 is still behind, so the schedule restarts from now.
      nextFrame += framePeriod;
      if (nextFrame < now) nextFrame = now + framePeriod;  // no burst after a stall
    } else if (!allPaused && framesPaused && now - lastPublish >= kTickInterval) {
      PublishNow(EventEnvelope(wire::Event::Unhandled));
      lastPublish = now;
    }
    // While paused, nextFrame follows now, so the first frame after resuming goes out at once with
    // no catch-up.
    if (framesPaused || allPaused) nextFrame = now;
  }
}

void TrackingStandin::HandleSubscriptions() {
  for (;;) {
    std::vector<RawPart> parts;
    bool overflow = false;
    // Drains every queued subscription message without waiting.
    if (!ReceiveRawMessage(m_events.get(), parts, ZMQ_DONTWAIT, 4096, overflow)) return;
    // A first byte of 1 marks a subscribe message; other messages are not counted, so
    // m_subscriptions never decreases.
    if (!parts.empty() && !parts[0].bytes.empty() && parts[0].bytes[0] == 1) {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_subscriptions;
      m_changed.notify_all();
    }
  }
}

void TrackingStandin::HandleCommand() {
  for (;;) {
    std::vector<RawPart> parts;
    bool overflow = false;
    // The limit allows a full-size envelope plus 4096 bytes for the routing frames.
    if (!ReceiveRawMessage(m_command.get(), parts, ZMQ_DONTWAIT, kLinkMaxMessageSize + 4096, overflow)) return;
    // [routing id][empty delimiter][parts of the envelope]
    size_t delimiter = 0;
    while (delimiter < parts.size() && !parts[delimiter].bytes.empty()) ++delimiter;
    // A message with no routing id before the empty frame, or with no empty frame at all, is
    // dropped and not logged.
    if (delimiter == 0 || delimiter >= parts.size()) continue;  // no way to answer it
    std::vector<std::string> routing;
    // The routing frames, delimiter included, are later put in front of the reply.
    for (size_t i = 0; i <= delimiter; ++i) routing.push_back(parts[i].bytes);

    RequestRecord record;
    std::string joined;
    for (size_t i = delimiter + 1; i < parts.size(); ++i) {
      // Sizes and more flags are recorded as the parts travelled, before they are deciphered.
      record.partSizes.push_back(parts[i].bytes.size());
      record.partMore.push_back(parts[i].more);
      m_codec.Decipher(parts[i].bytes);
      joined += parts[i].bytes;
    }
    record.size = joined.size();
    wire::Message envelope;
    bool parsed = !overflow && !joined.empty() && wire::ParseEnvelope(joined, envelope) &&
                  envelope.type() == wire::Message::Request && envelope.has_request();
    record.parsed = parsed;
    if (parsed) {
      // Only requests whose encoding exceeds kRecordedRequestBytes are trimmed for the log.
      record.trimmed = envelope.request().ByteSizeLong() > kRecordedRequestBytes;
      record.request = record.trimmed ? Trimmed(envelope.request()) : envelope.request();
      record.type = envelope.request().type();
      record.hasSessionId = envelope.request().has_sessionid();
      record.sessionId = envelope.request().sessionid();
    }

    wire::Message reply;
    std::unique_ptr<MalformedKind> malform;
    std::chrono::milliseconds stall(0);
    bool stalled = false;
    bool publishConfig = false;
    wire::ConfigSettings changed;
    uint64_t sequence = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto found = m_stalls.find(record.type);
      if (found != m_stalls.end()) {
        stalled = true;
        stall = found->second;
        // A stall applies to one request of its type and is then removed.
        m_stalls.erase(found);
      }
      // Answer also runs for requests that failed to parse; it then returns status 1 with the
      // NoRequest type.
      reply = Answer(envelope.request(), parsed, record);
      auto edit = m_replyEdits.find(record.type);
      if (edit != m_replyEdits.end()) {
        edit->second(reply);
        record.status = reply.response().status();
        // An edit applies once; the record takes the edited status.
        m_replyEdits.erase(edit);
      }
      // A config event is sent only for a SetConfig that still succeeds after any edit. It carries
      // the settings from the request.
      if (parsed && record.type == wire::Request::SetConfig && record.status == 0 && m_options.publishConfigChanges) {
        publishConfig = true;
        changed = envelope.request().configsettings();
      }
      // A pending malformation is used by the next reply, whatever its type.
      malform = std::move(m_malformNext);
      if (stalled) {
        record.status = -1;
        // A negative stall withholds the reply for good; any other stall leaves it pending until
        // it is sent late.
        record.reply = stall.count() >= 0 ? ReplyOutcome::Pending : ReplyOutcome::Withheld;
      }
      // Logging happens under the same lock, so the sequence number matches the record's position.
      sequence = Log(std::move(record));
    }
    if (stalled) {
      if (stall.count() >= 0) m_delayed.push_back({Clock::now() + stall, routing, reply, sequence});
    } else if (malform) {
      std::vector<std::string> all = routing;
      for (std::string& part : MalformedParts(*malform)) all.push_back(std::move(part));
      // Status -2 keeps the status already recorded and updates only the sent or failed outcome.
      SettleReply(sequence, -2, SendRawMessage(m_command.get(), all));
    } else {
      SettleReply(sequence, -2, SendReply(routing, reply));
    }
    if (publishConfig) {
      wire::Message event = EventEnvelope(wire::Event::Config);
      *event.mutable_event()->mutable_configsettings() = changed;
      PublishNow(event);
    }
  }
}

// Runs with m_mutex held, from HandleCommand. It starts from a NoRequest reply with status 1 and
// changes it only for a parsed request of a known type.
wire::Message TrackingStandin::Answer(const wire::Request& request, bool parsed, RequestRecord& record) {
  wire::Message reply;
  reply.set_type(wire::Message::Response);
  wire::Response* response = reply.mutable_response();
  response->set_type(wire::Response::NoRequest);
  response->set_status(1);
  record.status = 1;
  if (!parsed) return reply;
  int32_t type = request.type();
  // Request type n is answered with response type n + 100 when that value is a valid response
  // type; otherwise the type stays NoRequest.
  if (wire::Response::ResponseType_IsValid(type + 100)) {
    response->set_type(static_cast<wire::Response::ResponseType>(type + 100));
  }
  // A session counts only if Authenticate issued its id and the sessions have not been invalidated
  // since.
  const bool session = request.has_sessionid() && m_sessions.count(request.sessionid()) != 0;
  int32_t status = 1;
  switch (type) {
    case wire::Request::Authenticate: {
      uint32_t id = m_nextSession++;
      // If the counter has wrapped to 0, that id is skipped, so no session id is ever 0.
      if (id == 0) id = m_nextSession++;
      m_sessions.insert(id);
      if (request.authenticate().has_pid()) m_clientPid = request.authenticate().pid();
      wire::AuthenticateResponse* auth = response->mutable_authenticate();
      auth->set_sessionid(id);
      auth->set_valuea(1);
      // Actual announces the override port if one is set, else the bound port. Zero sends 0
      // explicitly, and any other mode leaves the field unset.
      if (m_options.announce == EventPortAnnouncement::Actual) {
        auth->set_eventport(m_options.announcedEventPort != 0 ? m_options.announcedEventPort : m_eventPort.load());
      }
      if (m_options.announce == EventPortAnnouncement::Zero) auth->set_eventport(0);
      status = 0;
      break;
    }
    case wire::Request::KeepAlive:
      status = session ? 0 : 1;
      break;
    case wire::Request::SetConfig:
      // Without a session, or while changes are refused, the status stays 1 and nothing is stored.
      if (!session || m_refuseConfig) break;
      // Later duplicates of a key overwrite earlier ones. StoreChanged then writes the whole map.
      for (const wire::KeyValue& kv : request.configsettings().settings()) m_config[kv.key()] = kv.value();
      StoreChanged();
      status = 0;
      break;
    case wire::Request::GetConfig: {
      if (!session) break;
      wire::ConfigSettings* settings = response->mutable_configsettings();
      // An empty key list returns every setting. Keys that are not known are skipped without an
      // error.
      if (request.configkeys().keys_size() == 0) {
        for (const auto& entry : m_config) {
          wire::KeyValue* kv = settings->add_settings();
          kv->set_key(entry.first);
          *kv->mutable_value() = entry.second;
        }
      } else {
        for (const std::string& key : request.configkeys().keys()) {
          auto found = m_config.find(key);
          if (found == m_config.end()) continue;
          wire::KeyValue* kv = settings->add_settings();
          kv->set_key(found->first);
          *kv->mutable_value() = found->second;
        }
      }
      status = 0;
      break;
    }
    case wire::Request::Subscribe:
      status = session ? 0 : 1;
      break;
    case wire::Request::SetPolicyFlags:
      if (!session) break;
      m_policyFlags = request.policyflags();
      response->set_policyflags(m_policyFlags);
      status = 0;
      break;
    case wire::Request::GetDeviceList:
      if (!session) break;
      *response->mutable_devicelist() = m_devices;
      status = 0;
      break;
    default:
      // Unknown request types keep status 1.
      break;
  }
  response->set_status(status);
  record.status = status;
  return reply;
}

bool TrackingStandin::SendReply(const std::vector<std::string>& routing, const wire::Message& reply) {
  std::vector<std::string> all = routing;
  for (std::string& part : m_codec.Split(reply.SerializeAsString())) all.push_back(std::move(part));
  return SendRawMessage(m_command.get(), all);
}

uint64_t TrackingStandin::Log(RequestRecord record) {
  // Per-type counts keep growing after records are evicted, so WaitForRequest also sees requests
  // that are no longer in the log.
  ++m_requestCounts[record.type];
  m_requests.push_back(std::move(record));
  // The log always keeps at least one record, even with a cap of 0.
  const std::size_t cap = std::max<std::size_t>(1, m_options.requestLogCap);
  while (m_requests.size() > cap) {
    m_requests.pop_front();
    ++m_requestsDropped;
  }
  m_changed.notify_all();
  // The sequence is the absolute index of the record. With a cap of 3, the fifth request leaves 2
  // dropped and 3 kept, so it gets 2 + 3 - 1 = 4.
  return m_requestsDropped + m_requests.size() - 1;
}

void TrackingStandin::SettleReply(uint64_t sequence, int32_t status, bool sent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A record that has already been evicted is left alone.
  if (sequence < m_requestsDropped) return;
  // Sequence 4 with 2 dropped refers to m_requests[2].
  RequestRecord& record = m_requests[static_cast<std::size_t>(sequence - m_requestsDropped)];
  if (status != -2) record.status = status;
  record.reply = sent ? ReplyOutcome::Sent : ReplyOutcome::Failed;
  m_changed.notify_all();
}

bool TrackingStandin::PublishNow(const wire::Message& envelope) {
  // Used only on the service thread; it takes no lock and returns false while there is no event
  // socket.
  if (!m_events) return false;
  return SendRawMessage(m_events.get(), m_codec.Split(envelope.SerializeAsString()));
}

void TrackingStandin::PublishFrame(Clock::time_point now) {
  PointerPose pose;
  uint32_t pid = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Script time is measured from m_scriptStart, which SetPointerScript resets.
    pose = m_script.At(std::chrono::duration<double>(now - m_scriptStart).count());
    m_lastPose = pose;
    // The client's pid goes into frames only in Client mode; otherwise it is 0.
    if (m_options.pidMode == PidMode::Client) pid = m_clientPid;
  }
  // Timestamps come from the steady clock, not wall time.
  int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  FrameMessageBuilder builder(++m_frameId, micros);
  builder.Tool(1, ToXyz(pose.tip), ToXyz(pose.direction), ToXyz(pose.velocity));
  builder.InteractionBox({0.0f, 200.0f, 0.0f}, {235.0f, 235.0f, 147.0f});
  // Only frames that the library accepted are counted.
  if (PublishNow(FrameEvent(builder.Build(), pid))) m_framesPublished.fetch_add(1);
}

std::vector<std::string> TrackingStandin::MalformedParts(MalformedKind kind) const {
  const size_t part = kLinkPartSize;
  auto enciphered = [this](std::string bytes) {
    m_codec.Encipher(bytes);
    return bytes;
  };
  const std::string garbage(64, '\xff');
  switch (kind) {
    case MalformedKind::Garbage:
      // 64 bytes of 0xff, enciphered as one part.
      return {enciphered(garbage)};
    case MalformedKind::MalformedFirstOfTwo:
      // A garbage part followed by an enciphered part of 100 'z' bytes.
      return {enciphered(garbage), enciphered(std::string(100, 'z'))};
    case MalformedKind::MalformedFinal: {
      std::vector<std::string> parts = m_codec.Split(LogEnvelopeBytes(2 * part));
      // The first genuine part of a multi-part log envelope, followed by garbage in place of the
      // rest.
      return {parts[0], enciphered(garbage)};
    }
    case MalformedKind::Truncated: {
      std::vector<std::string> parts = m_codec.Split(LogEnvelopeBytes(part + 100));
      // Only the first of the envelope's parts, so the message ends early.
      return {parts[0]};
    }
    case MalformedKind::OversizedPart:
      // A 200 KiB envelope enciphered as one part, larger than the 131072-byte part size.
      return {enciphered(LogEnvelopeBytes(200 * 1024))};
    case MalformedKind::EmptyFinalPart: {
      std::vector<std::string> parts = m_codec.Split(LogEnvelopeBytes(part + 100));
      // The first genuine part, followed by an empty part in place of the rest.
      return {parts[0], std::string()};
    }
    case MalformedKind::OverCap: {
      // An unknown field declaring 70 MiB keeps a reader reading past 64 MiB.
      const size_t declared = size_t{70} << 20;
      std::string head("\x08\x66\x7a", 3);
      size_t v = declared;
      // Writes `declared` in 7-bit groups, lowest first, with the high bit set on every byte
      // except the last.
      while (v >= 0x80) {
        head += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
      }
      head += static_cast<char>(v);
      // The body is kLinkMaxMessageSize + one part size long in total, because the head's length
      // is subtracted.
      std::string body = head + std::string(static_cast<size_t>(kLinkMaxMessageSize) + part - head.size(), 'm');
      return m_codec.Split(body);
    }
    case MalformedKind::WrongKey: {
      LinkKeySettings wrong = m_options.keys;
      // A codec with a changed seed and IV enciphers the parts, so deciphering them with the
      // configured keys gives unreadable bytes.
      wrong.seed ^= 0x5a5a5a5a;
      wrong.iv[0] ^= 0xff;
      StandinCodec other(wrong);
      return other.Split(EventEnvelope(wire::Event::Unhandled).SerializeAsString());
    }
  }
  // Reached only for values outside the enumeration.
  return {enciphered(garbage)};
}

void TrackingStandin::PauseFrames(bool paused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_framesPaused = paused;
}

void TrackingStandin::PauseAll(bool paused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_allPaused = paused;
}

void TrackingStandin::InvalidateSessions() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Every issued id stops counting as a session, so requests other than Authenticate get status 1
  // until the client authenticates again.
  m_sessions.clear();
}

void TrackingStandin::StallNextRequest(int32_t type, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A later call for the same type replaces the earlier delay. A negative delay withholds the
  // reply.
  m_stalls[type] = delay;
}

void TrackingStandin::EditNextReply(int32_t type, std::function<void(wire::Message&)> edit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The edit runs on the service thread with m_mutex held, so it must not call methods here that
  // take that lock.
  m_replyEdits[type] = std::move(edit);
}

void TrackingStandin::MalformNextReply(MalformedKind kind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only one malformation waits at a time; a later call replaces it.
  m_malformNext.reset(new MalformedKind(kind));
}

int TrackingStandin::RestartEvents(int port) {
  // The task owns what it uses: it may run after a timed-out caller left.
  bool bound = RunOnServiceThread([this, port]() {
    ZmqSocket old = std::move(m_events);
    old.Close();
    return BindEvents(port);
  });
  // Returns the new port, or 0 if the bind failed or the call timed out.
  return bound ? m_eventPort.load() : 0;
}

void TrackingStandin::SetConfigValue(const std::string& key, const wire::Value& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_config[key] = value;
  // The store file is rewritten while m_mutex is held, so concurrent changes are written in order.
  StoreChanged();
}

wire::ConfigSettings TrackingStandin::Config() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  wire::ConfigSettings settings;
  for (const auto& entry : m_config) {
    wire::KeyValue* kv = settings.add_settings();
    kv->set_key(entry.first);
    *kv->mutable_value() = entry.second;
  }
  return settings;
}

bool TrackingStandin::SaveConfig(const std::string& path) const {
  ValueMap map;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The config is copied under the lock; the file is written after the lock is released.
    for (const auto& entry : m_config) map[entry.first] = ValueFromMessage(entry.second);
  }
  return WriteFileAtomically(path, ValueToJson(::Value(std::move(map)), false, true) + "\n");
}

void TrackingStandin::StoreChanged() {
  // Called with m_mutex already held, from Answer and SetConfigValue.
  if (m_options.storePath.empty()) return;
  ValueMap map;
  for (const auto& entry : m_config) map[entry.first] = ValueFromMessage(entry.second);
  WriteFileAtomically(m_options.storePath, ValueToJson(::Value(std::move(map)), false, true) + "\n");
}

void TrackingStandin::SetDevices(const wire::DeviceList& devices) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_devices = devices;
}

void TrackingStandin::SetPointerScript(PointerScript script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = std::move(script);
  // The new script starts from its beginning at the next frame.
  m_scriptStart = Clock::now();
}

void TrackingStandin::RefuseConfigChanges(bool refuse) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refuseConfig = refuse;
}

bool TrackingStandin::Publish(const wire::Message& envelope) {
  // Events go through the service thread, which is the only thread that uses the sockets.
  return RunOnServiceThread([this, envelope]() { return PublishNow(envelope); });
}

bool TrackingStandin::PublishConfigEvent() {
  wire::Message event = EventEnvelope(wire::Event::Config);
  *event.mutable_event()->mutable_configsettings() = Config();
  return Publish(event);
}

bool TrackingStandin::PublishPolicyEvent() { return Publish(EventEnvelope(wire::Event::Policy)); }

bool TrackingStandin::PublishDevicesEvent() {
  wire::Message event = EventEnvelope(wire::Event::Devices);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    *event.mutable_event()->mutable_devicelist() = m_devices;
  }
  return Publish(event);
}

bool TrackingStandin::PublishLog(const std::string& text) {
  wire::Message event = EventEnvelope(wire::Event::Log);
  event.mutable_event()->mutable_logmessage()->set_text(text);
  return Publish(event);
}

bool TrackingStandin::PublishMalformed(MalformedKind kind) {
  // Malformed events are sent exactly as MalformedParts builds them, with no envelope.
  return RunOnServiceThread([this, kind]() { return SendRawMessage(m_events.get(), MalformedParts(kind)); });
}

std::vector<RequestRecord> TrackingStandin::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy, so callers can read it while the log keeps changing.
  return std::vector<RequestRecord>(m_requests.begin(), m_requests.end());
}

std::size_t TrackingStandin::RequestsDropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::size_t>(m_requestsDropped);
}

bool TrackingStandin::WaitForRequest(int32_t type, std::chrono::milliseconds timeout, std::size_t count) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&]() {
    auto found = m_requestCounts.find(type);
    // True once `count` requests of this type have arrived since construction, evicted ones
    // included.
    return found != m_requestCounts.end() && found->second >= count;
  });
}

bool TrackingStandin::WaitForReplies(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&]() {
    return std::none_of(m_requests.begin(), m_requests.end(),
                        [](const RequestRecord& r) { return r.reply == ReplyOutcome::Pending; });
  });
}

bool TrackingStandin::WaitForSubscriber(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // True after any subscribe message since construction.
  return m_changed.wait_for(lock, timeout, [&]() { return m_subscriptions > 0; });
}

uint32_t TrackingStandin::ClientPid() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clientPid;
}

PointerPose TrackingStandin::LastPose() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastPose;
}

}  // namespace Tools
}  // namespace Vorn
