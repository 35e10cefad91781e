#include "client/link/ResourceClient.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <boost/bind/bind.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/thread.hpp>
#include <google/protobuf/stubs/logging.h>

#include "DataStructures/MessageConverters.h"
#include "DataStructures/Vorn.pb.h"
#include "client/link/LinkManager.h"
#include "client/link/ProcessIdentity.h"

namespace wire = ::Vorn::Message;

namespace {

const char kCommandLink[] = "CommandLink";
const char kEventLink[] = "EventLink";

std::atomic<int32_t> g_commandPortOverride{0};

bool ValidPort(int64_t port) { return port >= 1 && port <= 65535; }

int32_t EnvironmentCommandPort() {
  static const int32_t port = [] {
    const char* text = std::getenv("VORN_SERVICE_COMMAND_PORT");
    if (!text) return 0;
    int32_t value = 0;
    const char* end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr != end || !ValidPort(value)) return 0;
    return value;
  }();
  return port;
}

// The protobuf runtime's default handler writes to standard error; the link
// reads untrusted bytes, so its complaints are not wanted there. Setting the
// handler is not thread-safe, hence once per process.
void SilenceProtobufLog() {
  static std::once_flag once;
  std::call_once(once, [] { google::protobuf::SetLogHandler(nullptr); });
}

bool IsCountedResponse(const wire::Message& reply) {
  return reply.type() == wire::Message::Response && reply.has_response() && reply.response().status() == 0;
}

// A closed endpoint, or one whose slot was closed under it (LinkManager::
// CloseAll from another session), carries nothing more.
bool EndpointOpen(LinkEndpoint* endpoint) {
  LinkSocketType type;
  return endpoint && endpoint->GetSlot() >= 0 && endpoint->GetSocketType(type);
}

}  // namespace

ResourceClient::ResourceClient()
    : m_requestMessage(new wire::Message()), m_replyMessage(new wire::Message()) {}

ResourceClient::~ResourceClient() {
  {
    boost::lock_guard<boost::mutex> guard(m_callbackMutex);
    m_onConnect.clear();
    m_onDisconnect.clear();
  }
  m_started.store(false);
  ReleaseLinks(false);
}

int32_t ResourceClient::CommandPort() {
  int32_t port = g_commandPortOverride.load();
  if (ValidPort(port)) return port;
  port = EnvironmentCommandPort();
  return ValidPort(port) ? port : kDefaultCommandPort;
}

void ResourceClient::SetCommandPortForTesting(int32_t port) { g_commandPortOverride.store(port); }

void ResourceClient::Start(const std::string& host, Callback onConnect, Callback onDisconnect) {
  boost::lock_guard<boost::mutex> request(m_requestMutex);
  bool noLinks;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    noLinks = !m_commandEndpoint && !m_commandChannel && !m_eventEndpoint && !m_eventChannel;
    m_linksClosed = false;
  }
  if (noLinks) {
    SilenceProtobufLog();
    m_host = host;
    CommandChannelLocked();
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (!m_heartbeat) m_heartbeat.reset(new Heartbeat(kHeartbeatPeriodMs, Callback()));
  }
  {
    boost::lock_guard<boost::mutex> guard(m_callbackMutex);
    m_onConnect = std::move(onConnect);
    m_onDisconnect = std::move(onDisconnect);
  }
  m_started.store(true);
}

LinkChannel* ResourceClient::CommandChannelLocked() {
  // Closed by this session (expiry, Disconnect): made anew below.
  if (m_commandChannel && m_commandEndpoint && m_commandEndpoint->GetSlot() >= 0) return m_commandChannel.get();
  if (!m_manager) return nullptr;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (m_linksClosed) return nullptr;
  }
  // After a CloseAll (this session's Stop or another's) the context and the
  // names are gone; both calls are no-ops otherwise.
  m_manager->Init();
  m_manager->RegisterEndpoint(kCommandLink, LinkKindRequestReply, LinkTransportTcp, CommandPort(), m_host);
  std::unique_ptr<LinkEndpoint> endpoint = m_manager->OpenEndpoint(kCommandLink, LinkSocketRequest);
  if (!endpoint) return nullptr;
  std::unique_ptr<LinkChannel> channel(new LinkChannel(endpoint.get()));
  std::unique_ptr<LinkEndpoint> stale;
  std::unique_ptr<LinkChannel> staleChannel;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    // Disconnect may have run while the socket was being opened.
    if (m_linksClosed) {
      endpoint->Close();
      return nullptr;
    }
    staleChannel = std::move(m_commandChannel);
    stale = std::move(m_commandEndpoint);
    m_commandEndpoint = std::move(endpoint);
    m_commandChannel = std::move(channel);
  }
  return m_commandChannel.get();
}

bool ResourceClient::ExchangeLocked(const wire::Message& request, wire::Message& reply) {
  LinkChannel* channel = CommandChannelLocked();
  if (!channel) return false;
  reply.Clear();
  if (channel->Request(request, reply)) return true;
  // A request socket left waiting for a reply that will never come can send
  // nothing more; one that was closed (expiry, Disconnect, another session's
  // CloseAll) neither. Both are made anew by the next request. A malformed
  // reply was consumed whole, and the socket stays usable.
  // Freed in reverse order: the channel before its endpoint.
  std::unique_ptr<LinkEndpoint> endpointOut;
  std::unique_ptr<LinkChannel> channelOut;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (EndpointOpen(m_commandEndpoint.get())) return false;
    channelOut = std::move(m_commandChannel);
    endpointOut = std::move(m_commandEndpoint);
  }
  return false;
}

bool ResourceClient::EnsureSession(bool* authenticated) {
  boost::lock_guard<boost::mutex> request(m_requestMutex);
  bool made = false;
  uint32_t session = 0;
  bool result = EnsureSessionLocked(made, session);
  if (authenticated) *authenticated = made;
  return result;
}

bool ResourceClient::EnsureSessionLocked(bool& authenticated, uint32_t& session) {
  authenticated = false;
  if (!m_started.load()) return false;
  session = m_sessionId.load();
  if (session != 0) return true;

  static const ProcessIdentity identity;
  ValueMap params;
  params["version"] = ::Value(static_cast<int32_t>(kClientVersion));
  params["pid"] = ::Value(identity.GetProcessId());
  if (!identity.GetTitle().empty()) params["title"] = ::Value(identity.GetTitle());
  if (!identity.GetApplicationName().empty()) params["app"] = ::Value(identity.GetApplicationName());

  ::Vorn::AuthParamsToMessage(params, NewRequestLocked(wire::Request::Authenticate).mutable_authenticate());

  wire::Message& reply = *m_replyMessage;
  if (!ExchangeLocked(*m_requestMessage, reply) || !IsCountedResponse(reply)) return false;
  const wire::AuthenticateResponse& auth = reply.response().authenticate();
  if (!auth.has_sessionid() || !auth.has_valuea() || auth.sessionid() == 0) return false;

  session = auth.sessionid();
  m_sessionId.store(session);
  // A port the socket layer cannot connect to would leave the session
  // without events and make it flap through expiries: it reads as absent.
  const int32_t port = auth.has_eventport() && ValidPort(auth.eventport()) ? auth.eventport() : kDefaultEventPort;
  OpenEventLinkLocked(port);
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (m_heartbeat) m_heartbeat->Arm(boost::bind(&ResourceClient::OnHeartbeatTimeout, this));
  }
  authenticated = true;
  return true;
}

void ResourceClient::OpenEventLinkLocked(int32_t port) {
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (m_linksClosed || EndpointOpen(m_eventEndpoint.get())) return;
    // Its slot was closed under it (another session's CloseAll): the endpoint
    // forgets the index now, before the new socket can take that slot, so
    // that freeing it below does not close the new link.
    if (m_eventEndpoint) m_eventEndpoint->Close();
  }
  if (!m_manager) return;
  // The first registration of the name wins until a CloseAll: a link made
  // anew (after another session's CloseAll closed it) keeps its first port.
  m_manager->RegisterEndpoint(kEventLink, LinkKindPublishSubscribe, LinkTransportTcp, port, m_host);
  std::unique_ptr<LinkEndpoint> endpoint = m_manager->OpenEndpoint(kEventLink, LinkSocketSubscribe);
  if (!endpoint) return;
  std::unique_ptr<LinkChannel> channel(new LinkChannel(endpoint.get()));

  std::unique_ptr<LinkEndpoint> stale;
  std::unique_ptr<LinkChannel> staleChannel;
  // The receiver may still hold the old (closed) channel: it lets go within
  // one socket time-out.
  boost::lock_guard<boost::mutex> receive(m_receiveMutex);
  boost::lock_guard<boost::mutex> link(m_linkMutex);
  // Disconnect may have run while the socket was being opened; a receiver
  // must never block on a link nobody will close.
  if (m_linksClosed) endpoint->Close();
  staleChannel = std::move(m_eventChannel);
  stale = std::move(m_eventEndpoint);
  m_eventEndpoint = std::move(endpoint);
  m_eventChannel = std::move(channel);
  m_eventLinkChanged.notify_all();
}

wire::Request& ResourceClient::NewRequestLocked(int32_t type) {
  wire::Message& message = *m_requestMessage;
  message.Clear();
  message.set_type(wire::Message::Request);
  wire::Request* request = message.mutable_request();
  request->set_type(static_cast<wire::Request::RequestType>(type));
  return *request;
}

template <class Fill, class Accept>
bool ResourceClient::RunRequest(boost::unique_lock<boost::mutex>& lock, int32_t type, Fill&& fill,
                                Accept&& accept) {
  bool authenticated = false;
  uint32_t session = 0;
  if (!EnsureSessionLocked(authenticated, session)) return false;

  wire::Request& request = NewRequestLocked(type);
  request.set_sessionid(session);
  fill(request);

  wire::Message& reply = *m_replyMessage;
  bool counted = ExchangeLocked(*m_requestMessage, reply) && IsCountedResponse(reply) && accept(reply.response());
  if (authenticated) {
    lock.unlock();
    CallConnect();
  }
  return counted;
}

bool ResourceClient::Subscribe(const std::vector<std::string>& names, bool subscribe) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  return RunRequest(
      lock, wire::Request::Subscribe,
      [&](wire::Request& request) {
        wire::EventRequest* events = request.mutable_eventrequest();
        for (const std::string& name : names) events->add_names(name);
        events->set_subscribe(subscribe);
      },
      [](const wire::Response&) { return true; });
}

bool ResourceClient::Subscribe(const std::string& name, bool subscribe) {
  return Subscribe(std::vector<std::string>{name}, subscribe);
}

bool ResourceClient::SetConfig(const ValueMap& settings) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  return RunRequest(
      lock, wire::Request::SetConfig,
      [&](wire::Request& request) { ::Vorn::SettingsToMessage(settings, request.mutable_configsettings()); },
      [](const wire::Response&) { return true; });
}

bool ResourceClient::GetConfig(const std::vector<std::string>& keys, wire::ConfigSettings& settings) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  return RunRequest(
      lock, wire::Request::GetConfig,
      [&](wire::Request& request) {
        wire::ConfigKeys* list = request.mutable_configkeys();  // present also when empty
        for (const std::string& key : keys) list->add_keys(key);
      },
      [&](const wire::Response& response) {
        if (!response.has_configsettings()) return false;
        settings.CopyFrom(response.configsettings());
        return true;
      });
}

bool ResourceClient::GetAllConfig(wire::ConfigSettings& settings) {
  return GetConfig(std::vector<std::string>(), settings);
}

bool ResourceClient::SetPolicyFlags(uint32_t flags) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  m_requestedPolicyFlags.store(flags);
  return RunRequest(
      lock, wire::Request::SetPolicyFlags, [&](wire::Request& request) { request.set_policyflags(flags); },
      [&](const wire::Response& response) {
        if (!response.has_policyflags()) return false;
        m_confirmedPolicyFlags.store(response.policyflags());
        return true;
      });
}

bool ResourceClient::RequestDeviceList(wire::DeviceList& devices) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  return RunRequest(
      lock, wire::Request::GetDeviceList, [](wire::Request&) {},
      [&](const wire::Response& response) {
        if (!response.has_devicelist()) return false;
        devices.CopyFrom(response.devicelist());
        return true;
      });
}

void ResourceClient::KeepAlive(uint32_t number, const std::string& first, const std::string& second) {
  boost::unique_lock<boost::mutex> lock(m_requestMutex);
  uint32_t session = m_sessionId.load();
  if (m_started.load() && session != 0) {
    wire::Request& request = NewRequestLocked(wire::Request::KeepAlive);
    request.set_sessionid(session);
    if (number != 0) {
      wire::Ping* ping = request.mutable_ping();
      ping->set_number(number);
      ping->set_texta(second);
      ping->set_textb(first);
    }
    if (ExchangeLocked(*m_requestMessage, *m_replyMessage) && IsCountedResponse(*m_replyMessage)) return;

    // The session is lost. Only the thread that clears this very id reports
    // it: the heartbeat may have dropped it first.
    if (m_sessionId.compare_exchange_strong(session, 0)) {
      {
        boost::lock_guard<boost::mutex> link(m_linkMutex);
        if (m_heartbeat) m_heartbeat->Disarm();
      }
      lock.unlock();
      CallDisconnect();
      lock.lock();
    }
  }
  bool authenticated = false;
  uint32_t ignored = 0;
  EnsureSessionLocked(authenticated, ignored);
  if (authenticated) {
    lock.unlock();
    CallConnect();
  }
}

bool ResourceClient::ReceiveEvent(wire::Message& message) {
  boost::lock_guard<boost::mutex> receive(m_receiveMutex);
  LinkChannel* channel;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (m_heartbeat) m_heartbeat->Kick();
    // Freed only under the receive lock, which this call holds.
    channel = m_eventChannel.get();
  }
  if (!channel) return false;
  return channel->Receive(message) && message.type() == wire::Message::Event;
}

bool ResourceClient::IsEventLinkOpen() const {
  boost::lock_guard<boost::mutex> link(m_linkMutex);
  return !m_linksClosed && EndpointOpen(m_eventEndpoint.get());
}

bool ResourceClient::AreLinksClosed() const {
  boost::lock_guard<boost::mutex> link(m_linkMutex);
  return m_linksClosed;
}

bool ResourceClient::IsHeartbeatArmed() const {
  boost::lock_guard<boost::mutex> link(m_linkMutex);
  return m_heartbeat && m_heartbeat->IsArmed();
}

bool ResourceClient::WaitForEventLink(std::chrono::milliseconds timeout) {
  boost::unique_lock<boost::mutex> link(m_linkMutex);
  const uint64_t generation = m_closeGeneration;
  auto open = [this]() { return !m_linksClosed && EndpointOpen(m_eventEndpoint.get()); };
  m_eventLinkChanged.wait_for(link, boost::chrono::milliseconds(timeout.count()),
                              [&]() { return open() || m_closeGeneration != generation; });
  return open();
}

void ResourceClient::CloseLinksLocked() {
  m_linksClosed = true;
  ++m_closeGeneration;
  if (m_commandEndpoint) m_commandEndpoint->Close();
  if (m_eventEndpoint) m_eventEndpoint->Close();
  m_eventLinkChanged.notify_all();
}

void ResourceClient::Disconnect() {
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    CloseLinksLocked();
  }
  {
    boost::lock_guard<boost::mutex> request(m_requestMutex);
    m_started.store(false);
  }
  boost::lock_guard<boost::mutex> guard(m_callbackMutex);
  m_onConnect.clear();
  m_onDisconnect.clear();
}

void ResourceClient::Stop() { ReleaseLinks(true); }

void ResourceClient::ReleaseLinks(bool closeAll) {
  // Own endpoints first: LinkManager::CloseAll does not tell the endpoint
  // objects, and one freed later must not close a slot reused meanwhile.
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    CloseLinksLocked();
  }
  if (closeAll && m_manager) m_manager->CloseAll();

  std::unique_ptr<Heartbeat> heartbeat;
  {
    boost::lock_guard<boost::mutex> request(m_requestMutex);
    m_sessionId.store(0);
    std::unique_ptr<LinkChannel> commandChannel;
    std::unique_ptr<LinkChannel> eventChannel;
    std::unique_ptr<LinkEndpoint> commandEndpoint;
    std::unique_ptr<LinkEndpoint> eventEndpoint;
    {
      boost::lock_guard<boost::mutex> receive(m_receiveMutex);
      boost::lock_guard<boost::mutex> link(m_linkMutex);
      heartbeat = std::move(m_heartbeat);
      commandChannel = std::move(m_commandChannel);
      eventChannel = std::move(m_eventChannel);
      commandEndpoint = std::move(m_commandEndpoint);
      eventEndpoint = std::move(m_eventEndpoint);
    }
    commandChannel.reset();
    eventChannel.reset();
    commandEndpoint.reset();
    eventEndpoint.reset();
  }
  // Outside every session lock: the heartbeat thread may be inside the
  // disconnect callback, making a request.
  if (heartbeat) heartbeat->Stop();
}

void ResourceClient::OnHeartbeatTimeout() {
  if (!m_started.load()) return;
  uint32_t session = m_sessionId.load();
  // Only the id seen here is dropped: a session made meanwhile stays.
  if (session == 0 || !m_sessionId.compare_exchange_strong(session, 0)) return;
  {
    boost::lock_guard<boost::mutex> link(m_linkMutex);
    if (m_heartbeat) m_heartbeat->Disarm();
    // Releases a request blocked on the silent service; the next request
    // makes a new command link.
    if (m_commandEndpoint) m_commandEndpoint->Close();
  }
  // The disarm interrupted this thread when it is the heartbeat's; the
  // callback's own waits are not to be cut short by it.
  boost::this_thread::disable_interruption deferred;
  CallDisconnect();
}

void ResourceClient::CallConnect() {
  Callback callback;
  {
    boost::lock_guard<boost::mutex> guard(m_callbackMutex);
    callback = m_onConnect;
  }
  if (callback) callback();
}

void ResourceClient::CallDisconnect() {
  Callback callback;
  {
    boost::lock_guard<boost::mutex> guard(m_callbackMutex);
    callback = m_onDisconnect;
  }
  if (callback) callback();
}
