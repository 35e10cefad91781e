// The message link's costs, each beside the bare baseline it is judged by:
//   - the payload cipher against a bare BF_cfb64_encrypt loop on the same
//     buffer (goal: at least 0.9 of its throughput);
//   - framing into and out of parts over an in-memory socket, with heap
//     allocations and bytes asked for per message;
//   - envelopes pushed and pulled over tcp loopback by the link channel
//     (framing + cipher + protobuf) against bare libzmq sending the same
//     bytes split the same way, with and without the cipher;
//   - a keep-alive request round trip (p50 and p99 latency, median and best
//     of five runs) through the link channel, through the service session
//     and over bare libzmq request/reply with the link's own cipher on each
//     part, all three against the stand-in service; and the same bytes
//     through the link channel and over bare libzmq with and without the
//     cipher against a canned replier with the stand-in's thread model,
//     which does no service work. Each difference is taken between rows with the same
//     server and the same bytes, so it holds the link's own overhead
//     (framing, protobuf, locking) or the session's alone;
//   - publish-to-receive of a frame event against bare libzmq
//     publish/subscribe of the same bytes, with and without the cipher;
//   - how long the session's Stop takes while a request waits for a
//     held-back reply.
// Allocation figures count the malloc family on every thread, with the bytes
// asked for. A summary of the ratios follows the table.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <zmq.h>

#include "DataStructures/Vorn.pb.h"
#include "bench/support/AllocationCounter.h"
#include "bench/support/FigureReporter.h"
#include "bench/support/ReplayPartIO.h"
#include "client/link/DataUtil.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkEndpointCopyInputStream.h"
#include "client/link/LinkEndpointCopyOutputStream.h"
#include "client/link/LinkKeySettings.h"
#include "client/link/LinkManager.h"
#include "client/link/ResourceClient.h"
#include "runtime/Autowired.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"
#include "tools/tracking_standin/StandinCodec.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace {

namespace wire = ::Vorn::Message;
constexpr int kPart = kLinkPartSize;

wire::Message LogEnvelope(size_t size) {
  wire::Message m;
  m.set_type(wire::Message::Event);
  m.mutable_event()->set_type(wire::Event::Log);
  m.mutable_event()->mutable_logmessage()->set_text(std::string(size, 'x'));
  return m;
}

// Binds `socket` to a free port of 127.0.0.1; the endpoint it took.
std::string BindLoopback(ZmqSocket& socket) {
  zmq_bind(socket.get(), "tcp://127.0.0.1:*");
  char address[256] = {};
  size_t length = sizeof address;
  zmq_getsockopt(socket.get(), ZMQ_LAST_ENDPOINT, address, &length);
  return address;
}

const std::string& FrameEventBytes() {
  static const std::string bytes =
      Vorn::Tools::FrameEvent(Vorn::Tools::Scenario(1, 5, 1, 7), 4242).SerializeAsString();
  return bytes;
}

// --- Cipher ---------------------------------------------------------------

void BM_CipherInPlace(benchmark::State& state) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    DataUtil::CipherInPlace(buffer.data(), buffer.data(), static_cast<int32_t>(buffer.size()), key, true);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CipherInPlace)->Arg(64)->Arg(1024)->Arg(16384)->Arg(131072);

void BM_BareBlowfishCfb64(benchmark::State& state) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
  const std::array<uint8_t, 8> iv = LinkKeySettings::Process().iv;
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    unsigned char vector[8];
    std::memcpy(vector, iv.data(), 8);
    int num = 0;
    BF_cfb64_encrypt(buffer.data(), buffer.data(), static_cast<long>(buffer.size()), &key, vector, &num, BF_ENCRYPT);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareBlowfishCfb64)->Arg(64)->Arg(1024)->Arg(16384)->Arg(131072);

// --- Framing over an in-memory socket ---------------------------------------

using Vorn::Bench::ReplayPartIO;

void BM_FramingOut(benchmark::State& state) {
  const wire::Message message = LogEnvelope(static_cast<size_t>(state.range(0)));
  ReplayPartIO io;
  LinkChannel channel(&io);
  const Vorn::Bench::AllocationTally before = Vorn::Bench::ReadAllocations();
  for (auto _ : state) benchmark::DoNotOptimize(channel.Send(message));
  Vorn::Bench::ReportAllocationsPerIteration(state, before, "msg");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.ByteSizeLong()));
}
BENCHMARK(BM_FramingOut)->Arg(1024)->Arg(16384)->Arg(1 << 20);

void BM_FramingIn(benchmark::State& state) {
  const std::string bytes = LogEnvelope(static_cast<size_t>(state.range(0))).SerializeAsString();
  ReplayPartIO io;
  for (size_t offset = 0; offset < bytes.size(); offset += kPart) io.parts.push_back(bytes.substr(offset, kPart));
  LinkChannel channel(&io);
  wire::Message message;
  channel.Receive(message);  // the message's own storage, reused from here on
  const Vorn::Bench::AllocationTally before = Vorn::Bench::ReadAllocations();
  for (auto _ : state) benchmark::DoNotOptimize(channel.Receive(message));
  Vorn::Bench::ReportAllocationsPerIteration(state, before, "msg");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FramingIn)->Arg(1024)->Arg(16384)->Arg(1 << 20);

// --- Push and pull over tcp loopback ---------------------------------------

LinkManager& Manager() {
  static AutoRequired<LinkManager>* manager = new AutoRequired<LinkManager>();
  return **manager;
}

// (a) the link channel: serialise, frame, encipher, send; receive, decipher,
// join, parse.
void BM_LinkPushPull_Channel(benchmark::State& state) {
  // Made once and kept: the benchmark runs this function several times, and
  // a port just closed is not free again at once.
  struct Pair {
    std::unique_ptr<LinkEndpoint> pull;
    std::unique_ptr<LinkEndpoint> push;
    std::unique_ptr<LinkChannel> in;
    std::unique_ptr<LinkChannel> out;
  };
  static Pair pair = [] {
    LinkManager& manager = Manager();
    manager.RegisterEndpoint("PushPull", LinkKindPipeline, LinkTransportTcp, -1, "127.0.0.1");
    Pair p;
    p.pull = manager.OpenEndpoint("PushPull", LinkSocketPull);
    p.push = manager.OpenEndpoint("PushPull", LinkSocketPush);
    p.in.reset(new LinkChannel(p.pull.get()));
    p.out.reset(new LinkChannel(p.push.get()));
    return p;
  }();
  LinkChannel& out = *pair.out;
  LinkChannel& in = *pair.in;
  const wire::Message message = LogEnvelope(static_cast<size_t>(state.range(0)));
  wire::Message received;
  for (auto _ : state) {
    out.Send(message);
    if (!in.Receive(received)) state.SkipWithError("receive failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.ByteSizeLong()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The bare baselines' framing: `bytes` split into parts as the link splits
// them, each copied into `buffer` and, with a key schedule, enciphered there
// by the link's own cipher, then sent.
void SendParts(void* socket, const std::string& bytes, std::vector<uint8_t>& buffer, const BF_KEY* key) {
  for (size_t offset = 0; offset < bytes.size(); offset += kPart) {
    const size_t size = std::min<size_t>(kPart, bytes.size() - offset);
    std::memcpy(buffer.data(), bytes.data() + offset, size);
    if (key != nullptr) DataUtil::CipherInPlace(buffer.data(), buffer.data(), static_cast<int32_t>(size), *key, true);
    zmq_send(socket, buffer.data(), size, offset + size < bytes.size() ? ZMQ_SNDMORE : 0);
  }
}

// Receives every part of the next message into `buffer`, deciphers each with
// the key schedule when there is one, and joins them in `joined` (as long as
// it has room). The number of bytes received.
size_t ReceiveParts(void* socket, std::vector<uint8_t>& buffer, std::vector<uint8_t>& joined, const BF_KEY* key) {
  size_t offset = 0;
  int more = 1;
  while (more) {
    const int got = zmq_recv(socket, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    if (key != nullptr) DataUtil::CipherInPlace(buffer.data(), buffer.data(), got, *key, false);
    const size_t size = std::min(static_cast<size_t>(got), joined.size() - std::min(offset, joined.size()));
    std::memcpy(joined.data() + offset, buffer.data(), size);
    offset += static_cast<size_t>(got);
    size_t s = sizeof more;
    zmq_getsockopt(socket, ZMQ_RCVMORE, &more, &s);
  }
  return offset;
}

// The link's key schedule, made from the process's key settings.
const BF_KEY& LinkSchedule() {
  static const BF_KEY schedule = [] {
    BF_KEY key;
    DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
    return key;
  }();
  return schedule;
}

// (b) and (c): bare libzmq with the same bytes split the same way, without
// and with the cipher on each part.
void BarePushPull(benchmark::State& state, bool cipher) {
  const BF_KEY* key = cipher ? &LinkSchedule() : nullptr;
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket pull = ZmqSocket::Create(context, ZMQ_PULL);
  ZmqSocket push = ZmqSocket::Create(context, ZMQ_PUSH);
  pull.SetInt(ZMQ_LINGER, 0);
  push.SetInt(ZMQ_LINGER, 0);
  const std::string address = BindLoopback(pull);
  zmq_connect(push.get(), address.c_str());
  const std::string bytes = LogEnvelope(static_cast<size_t>(state.range(0))).SerializeAsString();
  std::vector<uint8_t> buffer(kPart);
  std::vector<uint8_t> joined(bytes.size());
  for (auto _ : state) {
    SendParts(push.get(), bytes, buffer, key);
    ReceiveParts(pull.get(), buffer, joined, key);
    benchmark::DoNotOptimize(joined.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_LinkPushPull_BareZmq(benchmark::State& state) { BarePushPull(state, false); }
void BM_LinkPushPull_BareZmqCipher(benchmark::State& state) { BarePushPull(state, true); }
BENCHMARK(BM_LinkPushPull_Channel)->Arg(1024)->Arg(16384)->Arg(262144);
BENCHMARK(BM_LinkPushPull_BareZmq)->Arg(1024)->Arg(16384)->Arg(262144);
BENCHMARK(BM_LinkPushPull_BareZmqCipher)->Arg(1024)->Arg(16384)->Arg(262144);

// --- Latencies -----------------------------------------------------------------

void ReportLatency(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

using Clock = std::chrono::steady_clock;
double MicrosSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The keep-alive that ResourceClient::KeepAlive(1, "", 1 KiB of text) sends:
// the session id, and a ping with number 1, the text in field 6 and an empty
// field 7. The link-level, session and bare benchmarks send exactly this.
const std::string& PingText() {
  static const std::string text(1024, 'p');
  return text;
}

wire::Message KeepAliveRequest(uint32_t session) {
  wire::Message request;
  request.set_type(wire::Message::Request);
  wire::Request* r = request.mutable_request();
  r->set_type(wire::Request::KeepAlive);
  r->set_sessionid(session);
  wire::Ping* ping = r->mutable_ping();
  ping->set_number(1);
  ping->set_texta(PingText());
  ping->set_textb("");
  return request;
}

wire::Message AuthenticateRequest() {
  wire::Message authenticate;
  authenticate.set_type(wire::Message::Request);
  authenticate.mutable_request()->set_type(wire::Request::Authenticate);
  authenticate.mutable_request()->mutable_authenticate()->set_version(5300);
  return authenticate;
}

Vorn::Tools::TrackingStandin::Options QuietStandin() {
  Vorn::Tools::TrackingStandin::Options options;
  options.commandPort = 0;
  options.framesPerSecond = 0.0;  // an event every 500 ms only
  return options;
}

// The keep-alive request and the stand-in's reply to it (status 0, after an
// authentication) as they travel, serialised and before the cipher, so that
// the bare baselines carry the same bytes as the link. Asked once, of a
// stand-in of its own, over a bare socket with the link's framing and cipher.
struct Exchange {
  std::string request;
  std::string reply;
};
const Exchange& KeepAliveExchange() {
  static const Exchange exchange = [] {
    Exchange e;
    Vorn::Tools::TrackingStandin standin(QuietStandin());
    if (!standin.Start()) return e;
    ZmqContext context = ZmqContext::Create(1);
    ZmqSocket req = ZmqSocket::Create(context, ZMQ_REQ);
    req.SetInt(ZMQ_LINGER, 0);
    req.SetInt(ZMQ_RCVTIMEO, 30000);  // no reply: the baselines are skipped
    const std::string address = "tcp://127.0.0.1:" + std::to_string(standin.CommandPort());
    zmq_connect(req.get(), address.c_str());
    std::vector<uint8_t> buffer(kPart);
    std::vector<uint8_t> joined(kPart);
    auto ask = [&](const std::string& request, wire::Message& reply) {
      SendParts(req.get(), request, buffer, &LinkSchedule());
      const size_t size = ReceiveParts(req.get(), buffer, joined, &LinkSchedule());
      return size <= joined.size() && reply.ParseFromArray(joined.data(), static_cast<int>(size));
    };
    wire::Message reply;
    if (!ask(AuthenticateRequest().SerializeAsString(), reply)) return e;
    const uint32_t session = reply.response().authenticate().sessionid();
    const std::string request = KeepAliveRequest(session).SerializeAsString();
    if (session == 0 || !ask(request, reply) || reply.response().status() != 0) return e;
    e.request = request;
    e.reply = reply.SerializeAsString();
    return e;
  }();
  return exchange;
}

// --- Request round trips ----------------------------------------------------
// Every row below is judged against a row with the same kind of server: a
// stand-in service (its own messaging context and I/O thread, a router socket
// served by one thread in a poll loop, doing the service's work), or a canned
// replier with exactly that thread model that does no work beyond moving the
// bytes (and the cipher when asked). Every client is a request socket with a
// context of its own, sending the same keep-alive bytes and receiving the same
// reply bytes.

// The server side of the canned rows: the stand-in's thread model without its
// work. Each request (routing parts, the empty delimiter, the envelope's parts)
// is received part by part; with a key schedule the envelope's parts are
// deciphered and joined, as the service does before it parses; the recorded
// reply goes back split as the link splits, enciphered when there is a key.
class CannedReplier {
 public:
  CannedReplier(const std::string& reply, const BF_KEY* key)
      : m_reply(reply), m_key(key), m_context(ZmqContext::Create(1)), m_socket(ZmqSocket::Create(m_context, ZMQ_ROUTER)) {
    m_socket.SetInt(ZMQ_LINGER, 0);
    const std::string address = BindLoopback(m_socket);
    m_port = std::atoi(std::strrchr(address.c_str(), ':') + 1);
    m_thread = std::thread([this]() { Run(); });
  }
  ~CannedReplier() {
    m_stop.store(true);
    m_thread.join();
  }
  int Port() const { return m_port; }

 private:
  void Run() {
    std::vector<uint8_t> buffer(kPart);
    std::vector<uint8_t> joined(kPart);
    std::vector<std::string> routing;
    while (!m_stop.load()) {
      zmq_pollitem_t item = {m_socket.get(), 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 100) <= 0) continue;
      while (ReceiveRequest(routing, buffer, joined)) {
        for (const std::string& part : routing) zmq_send(m_socket.get(), part.data(), part.size(), ZMQ_SNDMORE);
        SendParts(m_socket.get(), m_reply, buffer, m_key);
      }
    }
  }

  // One whole request, without waiting for it; false when none is queued.
  bool ReceiveRequest(std::vector<std::string>& routing, std::vector<uint8_t>& buffer, std::vector<uint8_t>& joined) {
    routing.clear();
    bool envelope = false;
    size_t offset = 0;
    int more = 1;
    while (more) {
      const int got = zmq_recv(m_socket.get(), buffer.data(), buffer.size(), routing.empty() ? ZMQ_DONTWAIT : 0);
      if (got < 0) return !routing.empty();
      const size_t size = std::min(static_cast<size_t>(got), buffer.size());
      if (!envelope) {
        routing.emplace_back(reinterpret_cast<const char*>(buffer.data()), size);
        envelope = size == 0;
      } else {
        if (m_key != nullptr) DataUtil::CipherInPlace(buffer.data(), buffer.data(), static_cast<int32_t>(size), *m_key, false);
        const size_t room = std::min(size, joined.size() - std::min(offset, joined.size()));
        std::memcpy(joined.data() + offset, buffer.data(), room);
        offset += size;
      }
      size_t s = sizeof more;
      zmq_getsockopt(m_socket.get(), ZMQ_RCVMORE, &more, &s);
    }
    return true;
  }

  const std::string m_reply;
  const BF_KEY* const m_key;
  ZmqContext m_context;
  ZmqSocket m_socket;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The process's link manager with a messaging context made for this run, as
// every bare row and every run of the session (Start after Stop) has. On a
// busy machine, pinned to two cores, a context kept from earlier runs often
// left the client thread paying about four times the CPU per round trip and
// doubled the p50 (six link runs in ten, in one trial); a context made per run
// did not (none in ten). Closes every endpoint the earlier benchmarks left
// open: only for benchmarks registered after those that keep endpoints.
LinkManager& ManagerWithNewContext() {
  LinkManager& manager = Manager();
  manager.CloseAll();
  manager.Init();
  return manager;
}

// The server of a round-trip row: a stand-in service, or a canned replier
// with or without the cipher.
enum class Server { Standin, Canned, CannedCipher };

// The server side of a round-trip run: the stand-in service, or a canned
// replier that answers `reply` (enciphered with `key` when not null).
struct RoundTripServer {
  std::unique_ptr<Vorn::Tools::TrackingStandin> standin;
  std::unique_ptr<CannedReplier> canned;
  int port = 0;
};

// Starts the server; false (and the run skipped) when the stand-in fails.
bool StartRoundTripServer(benchmark::State& state, Server server, const std::string& reply, const BF_KEY* key,
                          RoundTripServer& out) {
  if (server == Server::Standin) {
    out.standin.reset(new Vorn::Tools::TrackingStandin(QuietStandin()));
    if (!out.standin->Start()) {
      state.SkipWithError("stand-in did not start");
      return false;
    }
    out.port = out.standin->CommandPort();
  } else {
    out.canned.reset(new CannedReplier(reply, key));
    out.port = out.canned->Port();
  }
  return true;
}


// The keep-alive over a link channel on the process's link manager (framing,
// cipher and protobuf at the client), after an authentication of its own when
// the server is the stand-in, so that it answers status 0.
void LinkRoundTrip(benchmark::State& state, Server server) {
  const Exchange& exchange = KeepAliveExchange();
  if (exchange.reply.empty()) {
    state.SkipWithError("stand-in did not answer");
    return;
  }
  RoundTripServer serverSide;
  if (!StartRoundTripServer(state, server, exchange.reply, &LinkSchedule(), serverSide)) return;
  const bool standin = serverSide.standin != nullptr;
  const int port = serverSide.port;
  LinkManager& manager = ManagerWithNewContext();
  const std::string name = "RoundTrip" + std::to_string(port);
  manager.RegisterEndpoint(name, LinkKindRequestReply, LinkTransportTcp, port, "127.0.0.1");
  std::unique_ptr<LinkEndpoint> endpoint = manager.OpenEndpoint(name, LinkSocketRequest);
  LinkChannel channel(endpoint.get());
  wire::Message reply;
  uint32_t session = 0;
  if (standin) {
    if (!channel.Request(AuthenticateRequest(), reply) || reply.response().authenticate().sessionid() == 0) {
      state.SkipWithError("authentication failed");
      return;
    }
    session = reply.response().authenticate().sessionid();
  } else {
    wire::Message recorded;
    recorded.ParseFromString(exchange.request);
    session = recorded.request().sessionid();
  }
  const wire::Message request = KeepAliveRequest(session);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    if (!channel.Request(request, reply) || reply.response().status() != 0) state.SkipWithError("request failed");
    micros.push_back(MicrosSince(start));
  }
  ReportLatency(state, micros);
  state.counters["bytes"] = static_cast<double>(request.ByteSizeLong() + reply.ByteSizeLong());
}
void BM_RequestRoundTrip_Link_Standin(benchmark::State& state) { LinkRoundTrip(state, Server::Standin); }
void BM_RequestRoundTrip_Link_Canned(benchmark::State& state) { LinkRoundTrip(state, Server::CannedCipher); }

// Bare libzmq request/reply of the same bytes: the request as the client
// sends it, the reply as the service sends it; with the cipher, each part
// enciphered by the sender and deciphered by the receiver (against the
// stand-in, always).
void BareRoundTrip(benchmark::State& state, Server server) {
  const Exchange& exchange = KeepAliveExchange();
  if (exchange.reply.empty()) {
    state.SkipWithError("stand-in did not answer");
    return;
  }
  const BF_KEY* key = server == Server::Canned ? nullptr : &LinkSchedule();
  RoundTripServer serverSide;
  if (!StartRoundTripServer(state, server, exchange.reply, key, serverSide)) return;
  const bool standin = serverSide.standin != nullptr;
  const int port = serverSide.port;
  // A messaging context of the client's own, as the link manager has.
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket req = ZmqSocket::Create(context, ZMQ_REQ);
  req.SetInt(ZMQ_LINGER, 0);
  const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  zmq_connect(req.get(), address.c_str());
  std::vector<uint8_t> buffer(kPart);
  std::vector<uint8_t> joined(kPart);
  std::string request = exchange.request;
  if (standin) {
    SendParts(req.get(), AuthenticateRequest().SerializeAsString(), buffer, key);
    const size_t size = ReceiveParts(req.get(), buffer, joined, key);
    wire::Message reply;
    if (size > joined.size() || !reply.ParseFromArray(joined.data(), static_cast<int>(size)) ||
        reply.response().authenticate().sessionid() == 0) {
      state.SkipWithError("authentication failed");
      return;
    }
    request = KeepAliveRequest(reply.response().authenticate().sessionid()).SerializeAsString();
  }
  std::vector<double> micros;
  micros.reserve(1 << 16);
  size_t received = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    SendParts(req.get(), request, buffer, key);
    received = ReceiveParts(req.get(), buffer, joined, key);
    micros.push_back(MicrosSince(start));
  }
  if (received != exchange.reply.size()) state.SkipWithError("the reply differs from the recorded one");
  ReportLatency(state, micros);
  state.counters["bytes"] = static_cast<double>(request.size() + exchange.reply.size());
}
void BM_RequestRoundTrip_BareZmqCipher_Standin(benchmark::State& state) { BareRoundTrip(state, Server::Standin); }
void BM_RequestRoundTrip_BareZmq_Canned(benchmark::State& state) { BareRoundTrip(state, Server::Canned); }
void BM_RequestRoundTrip_BareZmqCipher_Canned(benchmark::State& state) { BareRoundTrip(state, Server::CannedCipher); }
// Five runs each, the median and the best kept: on a busy machine one run of
// a round trip (six thread hand-offs) can land twice as slow as the next, by
// where the threads happen to be scheduled; the best run shows each side
// undisturbed.
constexpr int kRoundTripRuns = 5;
double Smallest(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
BENCHMARK(BM_RequestRoundTrip_BareZmqCipher_Standin)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);
BENCHMARK(BM_RequestRoundTrip_Link_Standin)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);
BENCHMARK(BM_RequestRoundTrip_BareZmq_Canned)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);
BENCHMARK(BM_RequestRoundTrip_BareZmqCipher_Canned)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);
BENCHMARK(BM_RequestRoundTrip_Link_Canned)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);

// A frame event (1 hand, 5 fingers, a gesture) from the service's publisher
// to the client's subscriber channel.
void BM_PublishToReceive_Channel(benchmark::State& state) {
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket xpub = ZmqSocket::Create(context, ZMQ_XPUB);
  xpub.SetInt(ZMQ_LINGER, 0);
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  const std::string address = BindLoopback(xpub);
  int port = std::atoi(std::strrchr(address.c_str(), ':') + 1);
  LinkManager& manager = ManagerWithNewContext();
  const std::string name = "Events" + std::to_string(port);
  manager.RegisterEndpoint(name, LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1");
  std::unique_ptr<LinkEndpoint> endpoint = manager.OpenEndpoint(name, LinkSocketSubscribe);
  char notice[8];
  zmq_recv(xpub.get(), notice, sizeof notice, 0);  // the subscription
  LinkChannel channel(endpoint.get());
  Vorn::Tools::StandinCodec codec(LinkKeySettings::Process());
  wire::Message event;
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    Vorn::Tools::SendRawMessage(xpub.get(), codec.Split(FrameEventBytes()));
    if (!channel.Receive(event)) state.SkipWithError("receive failed");
    micros.push_back(MicrosSince(start));
  }
  ReportLatency(state, micros);
  state.counters["bytes"] = static_cast<double>(FrameEventBytes().size());
}
BENCHMARK(BM_PublishToReceive_Channel)->UseRealTime();

// The same bytes from a bare publisher to a bare subscriber; with `cipher`,
// each part enciphered by the publisher and deciphered by the subscriber.
void BarePublishToReceive(benchmark::State& state, bool cipher) {
  const BF_KEY* key = cipher ? &LinkSchedule() : nullptr;
  // A messaging context per side, as the link's publisher and subscriber have.
  ZmqContext publisherContext = ZmqContext::Create(1);
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket xpub = ZmqSocket::Create(publisherContext, ZMQ_XPUB);
  xpub.SetInt(ZMQ_LINGER, 0);
  const std::string address = BindLoopback(xpub);
  ZmqSocket sub = ZmqSocket::Create(context, ZMQ_SUB);
  sub.SetInt(ZMQ_LINGER, 0);
  sub.SetBytes(ZMQ_SUBSCRIBE, "", 0);
  zmq_connect(sub.get(), address.c_str());
  char notice[8];
  zmq_recv(xpub.get(), notice, sizeof notice, 0);
  const std::string& bytes = FrameEventBytes();
  std::vector<uint8_t> buffer(kPart);
  std::vector<uint8_t> joined(bytes.size());
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    SendParts(xpub.get(), bytes, buffer, key);
    ReceiveParts(sub.get(), buffer, joined, key);
    micros.push_back(MicrosSince(start));
  }
  ReportLatency(state, micros);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
void BM_PublishToReceive_BareZmq(benchmark::State& state) { BarePublishToReceive(state, false); }
void BM_PublishToReceive_BareZmqCipher(benchmark::State& state) { BarePublishToReceive(state, true); }
BENCHMARK(BM_PublishToReceive_BareZmq)->UseRealTime();
BENCHMARK(BM_PublishToReceive_BareZmqCipher)->UseRealTime();

// --- The service session ------------------------------------------------------
// Registered last: Stop closes every slot of the process (the earlier
// benchmarks' kept endpoints included) and ends the messaging context.

// Kicks the session's heartbeat with the stand-in's events, as the link
// controller's receiver does, so that the session is never declared lost.
class EventPump {
 public:
  explicit EventPump(ResourceClient& session) : m_session(session), m_thread([this]() { Run(); }) {}
  ~EventPump() {
    m_session.Disconnect();  // ends a receive in progress
    m_running.store(false);
    m_thread.join();
  }

 private:
  void Run() {
    wire::Message event;
    while (m_running.load()) {
      if (!m_session.ReceiveEvent(event)) m_session.WaitForEventLink(std::chrono::milliseconds(50));
    }
  }
  ResourceClient& m_session;
  std::atomic<bool> m_running{true};
  std::thread m_thread;
};

// The same keep-alive through ResourceClient::KeepAlive: the request lock,
// the session checks and the reply's checks on top of the link channel.
void BM_RequestRoundTrip_Session(benchmark::State& state) {
  Vorn::Tools::TrackingStandin standin(QuietStandin());
  if (!standin.Start()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  Manager();  // the process's link manager, in the root context
  ResourceClient::SetCommandPortForTesting(standin.CommandPort());
  std::unique_ptr<ResourceClient> session(new ResourceClient());
  session->Start("127.0.0.1", {}, {});
  if (!session->EnsureSession()) {
    state.SkipWithError("authentication failed");
    session->Stop();
    return;
  }
  const uint32_t id = session->GetSessionId();
  {
    EventPump pump(*session);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
      auto start = Clock::now();
      session->KeepAlive(1, std::string(), PingText());
      micros.push_back(MicrosSince(start));
    }
    if (session->GetSessionId() != id) state.SkipWithError("the session was lost and made anew");
    ReportLatency(state, micros);
    // Request and reply, as the other round-trip rows count them.
    state.counters["bytes"] =
        static_cast<double>(KeepAliveRequest(id).ByteSizeLong() + KeepAliveExchange().reply.size());
  }
  // Forgets the endpoint names too, so that the next run (google benchmark
  // runs this function more than once) registers its own stand-in's port.
  session->Stop();
  ResourceClient::SetCommandPortForTesting(0);
}
BENCHMARK(BM_RequestRoundTrip_Session)
    ->UseRealTime()
    ->Repetitions(kRoundTripRuns)
    ->ComputeStatistics("best", Smallest);

// How long Stop takes while a request waits for a reply the service holds
// back, and how soon that request is released (Disconnect or Stop close the
// links; a request blocked on a silent service is otherwise endless).
void BM_SessionStopWithStalledRequest(benchmark::State& state) {
  Vorn::Tools::TrackingStandin standin(QuietStandin());
  if (!standin.Start()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  Manager();
  ResourceClient::SetCommandPortForTesting(standin.CommandPort());
  std::vector<double> stopMicros;
  std::vector<double> releaseMicros;
  size_t stalled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResourceClient session;
    session.Start("127.0.0.1", {}, {});
    if (!session.EnsureSession()) {
      state.SkipWithError("authentication failed");
      session.Stop();
      break;
    }
    standin.StallNextRequest(wire::Request::GetDeviceList);
    std::atomic<int64_t> releasedAt{0};
    std::thread request([&]() {
      wire::DeviceList devices;
      session.RequestDeviceList(devices);
      releasedAt.store(Clock::now().time_since_epoch().count());
    });
    ++stalled;
    if (!standin.WaitForRequest(wire::Request::GetDeviceList, std::chrono::seconds(10), stalled)) {
      state.SkipWithError("the request did not reach the service");
      session.Stop();
      request.join();
      break;
    }
    state.ResumeTiming();
    auto start = Clock::now();
    session.Stop();
    stopMicros.push_back(MicrosSince(start));
    request.join();
    releaseMicros.push_back(
        std::chrono::duration<double, std::micro>(Clock::time_point(Clock::duration(releasedAt.load())) - start).count());
  }
  ReportLatency(state, stopMicros);
  if (!releaseMicros.empty()) {
    std::sort(releaseMicros.begin(), releaseMicros.end());
    state.counters["release_p50_us"] = releaseMicros[releaseMicros.size() / 2];
  }
  ResourceClient::SetCommandPortForTesting(0);
}
BENCHMARK(BM_SessionStopWithStalledRequest)->UseRealTime()->Iterations(20);

void PrintRatio(const Vorn::Bench::FigureReporter& r, const std::string& ours, const std::string& base,
                const std::string& label) {
  const auto* a = r.Find(ours);
  const auto* b = r.Find(base);
  if (a == nullptr || b == nullptr || a->realNanoseconds <= 0.0) return;
  std::printf("  %-48s %.2fx\n", label.c_str(), b->realNanoseconds / a->realNanoseconds);
}

void PrintLatencies(const Vorn::Bench::FigureReporter& r, const char* what, const char* link, const char* bare,
                    const char* bareCipher) {
  const auto* a = r.Find(std::string(link) + "/real_time");
  const auto* b = r.Find(std::string(bare) + "/real_time");
  const auto* c = r.Find(std::string(bareCipher) + "/real_time");
  std::printf("  %s (%.0f bytes):\n", what, a != nullptr ? a->Counter("bytes") : 0.0);
  auto row = [](const char* label, const Vorn::Bench::FigureReporter::Figures* f) {
    if (f == nullptr) return;
    std::printf("    %-30s p50 %7.1f us   p99 %7.1f us\n", label, f->Counter("p50_us"), f->Counter("p99_us"));
  };
  row("link", a);
  row("bare libzmq", b);
  row("bare libzmq + cipher", c);
  if (a != nullptr && c != nullptr) {
    std::printf("    %-30s p50 %+7.1f us   p99 %+7.1f us\n", "link over bare + cipher",
                a->Counter("p50_us") - c->Counter("p50_us"), a->Counter("p99_us") - c->Counter("p99_us"));
  }
  if (b != nullptr && c != nullptr) {
    std::printf("    %-30s p50 %+7.1f us   p99 %+7.1f us\n", "cipher over bare",
                c->Counter("p50_us") - b->Counter("p50_us"), c->Counter("p99_us") - b->Counter("p99_us"));
  }
}

// The benchmark's summary figures, and besides them the best of the
// repeated runs (the "best" aggregate: the smallest p50 and p99 of the runs).
class RoundTripReporter : public Vorn::Bench::FigureReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "best") continue;
      Figures& figures = m_best[run.run_name.str()];
      for (const auto& counter : run.counters) figures.counters[counter.first] = counter.second.value;
    }
    FigureReporter::ReportRuns(runs);
  }

  // The best run's figures of `name`, or null.
  const Figures* FindBest(const std::string& name) const {
    const auto found = m_best.find(name);
    return found == m_best.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Figures> m_best;
};

// A repeated round trip's figures: the median run's and the best run's.
struct RoundTrip {
  const Vorn::Bench::FigureReporter::Figures* median = nullptr;
  const Vorn::Bench::FigureReporter::Figures* best = nullptr;
};

RoundTrip FindRoundTrip(const RoundTripReporter& r, const char* name) {
  const std::string run = std::string(name) + "/repeats:" + std::to_string(kRoundTripRuns) + "/real_time";
  return {r.Find(run), r.FindBest(run)};
}

// One row: the median run's p50 and p99, and the best run's p50.
void PrintLatencyRow(const char* label, const RoundTrip& f) {
  if (f.median == nullptr) return;
  std::printf("    %-32s p50 %7.1f us   p99 %7.1f us   best p50 %7.1f us\n", label, f.median->Counter("p50_us"),
              f.median->Counter("p99_us"), f.best != nullptr ? f.best->Counter("p50_us") : 0.0);
}

// `ours` against `base`: the difference and ratio of the median runs' p50,
// the difference of their p99, and the ratio of the best runs' p50.
void PrintLatencyComparison(const char* label, const RoundTrip& ours, const RoundTrip& base) {
  if (ours.median == nullptr || base.median == nullptr || base.median->Counter("p50_us") <= 0.0) return;
  std::printf("    %-32s p50 %+7.1f us (%.2fx)   p99 %+7.1f us", label,
              ours.median->Counter("p50_us") - base.median->Counter("p50_us"),
              ours.median->Counter("p50_us") / base.median->Counter("p50_us"),
              ours.median->Counter("p99_us") - base.median->Counter("p99_us"));
  if (ours.best != nullptr && base.best != nullptr && base.best->Counter("p50_us") > 0.0) {
    std::printf("   best p50 %+7.1f us (%.2fx)", ours.best->Counter("p50_us") - base.best->Counter("p50_us"),
                ours.best->Counter("p50_us") / base.best->Counter("p50_us"));
  }
  std::printf("\n");
}

// The keep-alive round trips, each set against one kind of server, and Stop
// with a stalled request.
void PrintRoundTrips(const RoundTripReporter& r) {
  auto find = [&r](const char* name) { return FindRoundTrip(r, name); };
  const RoundTrip bareCipher = find("BM_RequestRoundTrip_BareZmqCipher_Standin");
  const RoundTrip link = find("BM_RequestRoundTrip_Link_Standin");
  const RoundTrip session = find("BM_RequestRoundTrip_Session");
  std::printf("  keep-alive request and reply (%.0f bytes; median of %d runs, and the best run):\n",
              link.median != nullptr ? link.median->Counter("bytes") : 0.0, kRoundTripRuns);
  std::printf("  against the stand-in service:\n");
  PrintLatencyRow("bare libzmq + cipher", bareCipher);
  PrintLatencyRow("link", link);
  PrintLatencyRow("through the service session", session);
  PrintLatencyComparison("link over bare + cipher", link, bareCipher);
  PrintLatencyComparison("session over link", session, link);

  const RoundTrip cannedBare = find("BM_RequestRoundTrip_BareZmq_Canned");
  const RoundTrip cannedCipher = find("BM_RequestRoundTrip_BareZmqCipher_Canned");
  const RoundTrip cannedLink = find("BM_RequestRoundTrip_Link_Canned");
  std::printf("  the same bytes against a canned replier (the stand-in's thread model, no service work):\n");
  PrintLatencyRow("bare libzmq", cannedBare);
  PrintLatencyRow("bare libzmq + cipher", cannedCipher);
  PrintLatencyRow("link", cannedLink);
  PrintLatencyComparison("cipher over bare", cannedCipher, cannedBare);
  PrintLatencyComparison("link over bare + cipher", cannedLink, cannedCipher);
  PrintLatencyComparison("stand-in's work (bare + cipher)", bareCipher, cannedCipher);

  const auto* stop = r.Find("BM_SessionStopWithStalledRequest/iterations:20/real_time");
  if (stop != nullptr) {
    std::printf("  Stop with a stalled request: p50 %.1f us, p99 %.1f us; the request released p50 %.1f us after Stop "
                "began\n",
                stop->Counter("p50_us"), stop->Counter("p99_us"), stop->Counter("release_p50_us"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RoundTripReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThroughput relative to the baseline (higher is better):\n");
  for (const char* size : {"64", "1024", "16384", "131072"}) {
    PrintRatio(reporter, std::string("BM_CipherInPlace/") + size, std::string("BM_BareBlowfishCfb64/") + size,
               std::string("cipher vs bare BF_cfb64_encrypt, ") + size + " B");
  }
  for (const char* size : {"1024", "16384", "262144"}) {
    PrintRatio(reporter, std::string("BM_LinkPushPull_Channel/") + size, std::string("BM_LinkPushPull_BareZmq/") + size,
               std::string("(a) channel vs (b) bare zmq, ") + size + " B");
    PrintRatio(reporter, std::string("BM_LinkPushPull_Channel/") + size,
               std::string("BM_LinkPushPull_BareZmqCipher/") + size,
               std::string("(a) channel vs (c) bare zmq + cipher, ") + size + " B");
    PrintRatio(reporter, std::string("BM_LinkPushPull_BareZmqCipher/") + size,
               std::string("BM_LinkPushPull_BareZmq/") + size,
               std::string("(c) bare zmq + cipher vs (b), ") + size + " B");
  }
  std::printf("\nLatency:\n");
  PrintRoundTrips(reporter);
  PrintLatencies(reporter, "frame event, publish to receive", "BM_PublishToReceive_Channel",
                 "BM_PublishToReceive_BareZmq", "BM_PublishToReceive_BareZmqCipher");
  std::printf("\nRequirement: frame events of 1-2 KB at tens to hundreds per second, a few MB/s at most "
              "(frame event used here: %zu bytes).\n",
              FrameEventBytes().size());
  benchmark::Shutdown();
  return 0;
}
