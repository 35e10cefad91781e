#ifndef TESTS_TOOLS_TRACKING_STANDIN_STANDINCLIENT_H
#define TESTS_TOOLS_TRACKING_STANDIN_STANDINCLIENT_H

// A bare client of the tracking service made of the link layer alone (the
// link manager, endpoints and channels), as the service session uses them.

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "DataStructures/Vorn.pb.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"

namespace standintest {

namespace wire = ::Vorn::Message;

class StandinClient {
 public:
  StandinClient() {
    m_manager->CloseAll();
    m_manager->Init();
  }
  ~StandinClient() {
    m_eventChannel.reset();
    m_commandChannel.reset();
    m_events.reset();
    m_command.reset();
    m_manager->CloseAll();
  }

  bool Connect(int commandPort) {
    m_commandChannel.reset();
    m_command.reset();
    std::string name = Name("CommandLink");
    if (!m_manager->RegisterEndpoint(name, LinkKindRequestReply, LinkTransportTcp, commandPort, "127.0.0.1")) {
      return false;
    }
    m_command = m_manager->OpenEndpoint(name, LinkSocketRequest);
    if (!m_command) return false;
    m_commandChannel.reset(new LinkChannel(m_command.get()));
    return true;
  }

  // One request of `type` carrying the session id (when there is one), filled
  // in by `fill`; the reply's status, or -1 when the exchange or the reply
  // failed.
  int Request(int type, const std::function<void(wire::Request&)>& fill, wire::Message* replyOut = nullptr) {
    wire::Message request;
    request.set_type(wire::Message::Request);
    wire::Request* r = request.mutable_request();
    r->set_type(static_cast<wire::Request::RequestType>(type));
    if (m_session != 0 && type != wire::Request::Authenticate) r->set_sessionid(m_session);
    if (fill) fill(*r);
    wire::Message reply;
    if (!m_commandChannel || !m_commandChannel->Request(request, reply)) return -1;
    if (replyOut) *replyOut = reply;
    if (reply.type() != wire::Message::Response || !reply.has_response()) return -1;
    return reply.response().status();
  }

  // Authenticates as this process; gives the announced event port (6439 when
  // none or one below 1 was announced), or 0 on failure.
  int Authenticate(wire::AuthenticateResponse* out = nullptr) {
    wire::Message reply;
    int status = Request(
        wire::Request::Authenticate,
        [](wire::Request& r) {
          r.mutable_authenticate()->set_version(5300);
          r.mutable_authenticate()->set_pid(static_cast<uint32_t>(getpid()));
        },
        &reply);
    if (status != 0) return 0;
    const wire::AuthenticateResponse& auth = reply.response().authenticate();
    if (out) *out = auth;
    if (!auth.has_sessionid() || !auth.has_valuea() || auth.sessionid() == 0) return 0;
    m_session = auth.sessionid();
    return auth.has_eventport() && auth.eventport() >= 1 ? auth.eventport() : 6439;
  }

  bool OpenEvents(int port) {
    m_eventChannel.reset();
    m_events.reset();
    std::string name = Name("EventLink");
    if (!m_manager->RegisterEndpoint(name, LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1")) return false;
    m_events = m_manager->OpenEndpoint(name, LinkSocketSubscribe);
    if (!m_events) return false;
    m_eventChannel.reset(new LinkChannel(m_events.get()));
    return true;
  }

  // The next event message; false when the receive failed or gave no event.
  bool NextEvent(wire::Message& event) {
    event.Clear();
    return m_eventChannel && m_eventChannel->Receive(event) && event.type() == wire::Message::Event &&
           event.has_event();
  }

  uint32_t Session() const { return m_session; }
  LinkEndpoint* CommandEndpoint() { return m_command.get(); }
  LinkEndpoint* EventEndpoint() { return m_events.get(); }
  LinkManager& Manager() { return *m_manager; }

 private:
  // Endpoint names are registered once per context: later opens on another
  // port take fresh names.
  std::string Name(const char* base) { return std::string(base) + std::to_string(++m_names); }

  AutoRequired<LinkManager> m_manager;
  std::unique_ptr<LinkEndpoint> m_command;
  std::unique_ptr<LinkChannel> m_commandChannel;
  std::unique_ptr<LinkEndpoint> m_events;
  std::unique_ptr<LinkChannel> m_eventChannel;
  uint32_t m_session = 0;
  int m_names = 0;
};

}  // namespace standintest

#endif  // TESTS_TOOLS_TRACKING_STANDIN_STANDINCLIENT_H
