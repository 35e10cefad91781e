// The message link's costs, each beside the bare baseline it is judged by:
//   - the payload cipher against a bare BF_cfb64_encrypt loop on the same
//     buffer (goal: at least 0.9 of its throughput);
//   - framing into and out of parts over an in-memory socket, with heap
//     allocations per message (counted by operator new);
//   - envelopes pushed and pulled over tcp loopback by the link channel
//     (framing + cipher + protobuf) against bare libzmq sending the same
//     bytes split the same way, with and without the cipher;
//   - request round trips to the stand-in service, and publish-to-receive of
//     a frame event, against bare libzmq request/reply and publish/subscribe
//     of the same bytes (p50 and p99 latency).
// A summary of the ratios follows the table.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <zmq.h>

#include "DataStructures/Vorn.pb.h"
#include "bench/support/AllocationCounter.h"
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

// Takes parts and forgets them (sending side), or replays prepared parts
// (receiving side), without allocating.
class ReplayPartIO : public LinkPartIO {
 public:
  std::vector<std::string> parts;
  size_t next = 0;
  int32_t Send(void*, int32_t length, bool) override { return length; }
  int32_t Receive(void* buffer, int32_t capacity, bool, bool& more) override {
    if (parts.empty()) return -1;
    const std::string& part = parts[next];
    next = (next + 1) % parts.size();
    more = next != 0;
    int32_t size = std::min<int32_t>(capacity, static_cast<int32_t>(part.size()));
    std::memcpy(buffer, part.data(), static_cast<size_t>(size));
    return static_cast<int32_t>(part.size());
  }
  bool GetSocketType(LinkSocketType& type) override {
    type = LinkSocketPair;
    return true;
  }
};

void BM_FramingOut(benchmark::State& state) {
  const wire::Message message = LogEnvelope(static_cast<size_t>(state.range(0)));
  ReplayPartIO io;
  LinkChannel channel(&io);
  long long before = Vorn::Bench::AllocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(channel.Send(message));
  state.counters["allocs/msg"] =
      static_cast<double>(Vorn::Bench::AllocationCount() - before) / static_cast<double>(state.iterations());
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
  long long before = Vorn::Bench::AllocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(channel.Receive(message));
  state.counters["allocs/msg"] =
      static_cast<double>(Vorn::Bench::AllocationCount() - before) / static_cast<double>(state.iterations());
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

// (b) and (c): bare libzmq with the same bytes split the same way, without
// and with the cipher on each part.
void BarePushPull(benchmark::State& state, bool cipher) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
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
    for (size_t offset = 0; offset < bytes.size(); offset += kPart) {
      size_t size = std::min<size_t>(kPart, bytes.size() - offset);
      std::memcpy(buffer.data(), bytes.data() + offset, size);
      if (cipher) DataUtil::CipherInPlace(buffer.data(), buffer.data(), static_cast<int32_t>(size), key, true);
      zmq_send(push.get(), buffer.data(), size, offset + size < bytes.size() ? ZMQ_SNDMORE : 0);
    }
    size_t offset = 0;
    int more = 1;
    while (more) {
      int got = zmq_recv(pull.get(), buffer.data(), kPart, 0);
      if (got <= 0) break;
      if (cipher) DataUtil::CipherInPlace(buffer.data(), buffer.data(), got, key, false);
      std::memcpy(joined.data() + offset, buffer.data(), static_cast<size_t>(got));
      offset += static_cast<size_t>(got);
      size_t s = sizeof more;
      zmq_getsockopt(pull.get(), ZMQ_RCVMORE, &more, &s);
    }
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
// field 7. The link-level and the session benchmarks send exactly this.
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

Vorn::Tools::TrackingStandin::Options QuietStandin() {
  Vorn::Tools::TrackingStandin::Options options;
  options.commandPort = 0;
  options.framesPerSecond = 0.0;  // an event every 500 ms only
  return options;
}

// That keep-alive to the stand-in service over a bare link channel (framing,
// cipher and protobuf at both ends, and the service's own work), after an
// authentication of its own so that the service answers status 0.
void BM_RequestRoundTrip_Standin(benchmark::State& state) {
  Vorn::Tools::TrackingStandin standin(QuietStandin());
  if (!standin.Start()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  LinkManager& manager = Manager();
  const std::string name = "Standin" + std::to_string(standin.CommandPort());
  manager.RegisterEndpoint(name, LinkKindRequestReply, LinkTransportTcp, standin.CommandPort(), "127.0.0.1");
  std::unique_ptr<LinkEndpoint> endpoint = manager.OpenEndpoint(name, LinkSocketRequest);
  LinkChannel channel(endpoint.get());
  wire::Message reply;
  wire::Message authenticate;
  authenticate.set_type(wire::Message::Request);
  authenticate.mutable_request()->set_type(wire::Request::Authenticate);
  authenticate.mutable_request()->mutable_authenticate()->set_version(5300);
  if (!channel.Request(authenticate, reply) || reply.response().authenticate().sessionid() == 0) {
    state.SkipWithError("authentication failed");
    return;
  }
  const wire::Message request = KeepAliveRequest(reply.response().authenticate().sessionid());
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    if (!channel.Request(request, reply) || reply.response().status() != 0) state.SkipWithError("request failed");
    micros.push_back(MicrosSince(start));
  }
  ReportLatency(state, micros);
  state.counters["bytes"] = static_cast<double>(request.ByteSizeLong());
}
BENCHMARK(BM_RequestRoundTrip_Standin)->UseRealTime();

// Bare libzmq request/reply echoing the same number of bytes.
void BM_RequestRoundTrip_BareZmq(benchmark::State& state) {
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket rep = ZmqSocket::Create(context, ZMQ_REP);
  rep.SetInt(ZMQ_LINGER, 0);
  rep.SetInt(ZMQ_RCVTIMEO, 100);
  const std::string address = BindLoopback(rep);
  std::atomic<bool> stop{false};
  std::thread echo([&]() {
    std::vector<char> buffer(4096);
    while (!stop.load()) {
      int got = zmq_recv(rep.get(), buffer.data(), buffer.size(), 0);
      if (got > 0) zmq_send(rep.get(), buffer.data(), static_cast<size_t>(got), 0);
    }
  });
  ZmqSocket req = ZmqSocket::Create(context, ZMQ_REQ);
  req.SetInt(ZMQ_LINGER, 0);
  zmq_connect(req.get(), address.c_str());
  const std::string bytes(1040, 'p');
  std::vector<char> buffer(4096);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    zmq_send(req.get(), bytes.data(), bytes.size(), 0);
    zmq_recv(req.get(), buffer.data(), buffer.size(), 0);
    micros.push_back(MicrosSince(start));
  }
  stop.store(true);
  echo.join();
  ReportLatency(state, micros);
}
BENCHMARK(BM_RequestRoundTrip_BareZmq)->UseRealTime();

// A frame event (1 hand, 5 fingers, a gesture) from the service's publisher
// to the client's subscriber channel.
void BM_PublishToReceive_Channel(benchmark::State& state) {
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket xpub = ZmqSocket::Create(context, ZMQ_XPUB);
  xpub.SetInt(ZMQ_LINGER, 0);
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  const std::string address = BindLoopback(xpub);
  int port = std::atoi(std::strrchr(address.c_str(), ':') + 1);
  LinkManager& manager = Manager();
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

// The same bytes from a bare publisher to a bare subscriber.
void BM_PublishToReceive_BareZmq(benchmark::State& state) {
  ZmqContext context = ZmqContext::Create(1);
  ZmqSocket xpub = ZmqSocket::Create(context, ZMQ_XPUB);
  xpub.SetInt(ZMQ_LINGER, 0);
  const std::string address = BindLoopback(xpub);
  ZmqSocket sub = ZmqSocket::Create(context, ZMQ_SUB);
  sub.SetInt(ZMQ_LINGER, 0);
  sub.SetBytes(ZMQ_SUBSCRIBE, "", 0);
  zmq_connect(sub.get(), address.c_str());
  char notice[8];
  zmq_recv(xpub.get(), notice, sizeof notice, 0);
  const std::string& bytes = FrameEventBytes();
  std::vector<char> buffer(kPart);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = Clock::now();
    zmq_send(xpub.get(), bytes.data(), bytes.size(), 0);
    zmq_recv(sub.get(), buffer.data(), buffer.size(), 0);
    micros.push_back(MicrosSince(start));
  }
  ReportLatency(state, micros);
}
BENCHMARK(BM_PublishToReceive_BareZmq)->UseRealTime();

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
    state.counters["bytes"] = static_cast<double>(KeepAliveRequest(id).ByteSizeLong());
  }
  // Forgets the endpoint names too, so that the next run (google benchmark
  // runs this function more than once) registers its own stand-in's port.
  session->Stop();
  ResourceClient::SetCommandPortForTesting(0);
}
BENCHMARK(BM_RequestRoundTrip_Session)->UseRealTime();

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

// Keeps every run's time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      for (const auto& c : run.counters) counters[run.benchmark_name()][c.first] = c.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, std::map<std::string, double>> counters;
};

void PrintRatio(const SummaryReporter& r, const std::string& ours, const std::string& base, const char* label) {
  auto a = r.seconds.find(ours);
  auto b = r.seconds.find(base);
  if (a == r.seconds.end() || b == r.seconds.end() || a->second <= 0.0) return;
  std::printf("  %-44s %.2fx\n", label, b->second / a->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThroughput relative to the baseline (higher is better):\n");
  for (const char* size : {"64", "1024", "16384", "131072"}) {
    PrintRatio(reporter, std::string("BM_CipherInPlace/") + size, std::string("BM_BareBlowfishCfb64/") + size,
               (std::string("cipher vs bare BF_cfb64_encrypt, ") + size + " B").c_str());
  }
  for (const char* size : {"1024", "16384", "262144"}) {
    PrintRatio(reporter, std::string("BM_LinkPushPull_Channel/") + size, std::string("BM_LinkPushPull_BareZmq/") + size,
               (std::string("(a) channel vs (b) bare zmq, ") + size + " B").c_str());
    PrintRatio(reporter, std::string("BM_LinkPushPull_BareZmqCipher/") + size,
               std::string("BM_LinkPushPull_BareZmq/") + size,
               (std::string("(c) bare zmq + cipher vs (b), ") + size + " B").c_str());
  }
  auto latency = [&](const char* name) {
    auto found = reporter.counters.find(std::string(name) + "/real_time");
    if (found == reporter.counters.end()) return;
    std::printf("  %-44s p50 %.1f us, p99 %.1f us\n", name, found->second["p50_us"], found->second["p99_us"]);
  };
  std::printf("\nLatency:\n");
  latency("BM_RequestRoundTrip_Standin");
  latency("BM_RequestRoundTrip_BareZmq");
  latency("BM_RequestRoundTrip_Session");
  {
    auto session = reporter.seconds.find("BM_RequestRoundTrip_Session/real_time");
    auto link = reporter.seconds.find("BM_RequestRoundTrip_Standin/real_time");
    if (session != reporter.seconds.end() && link != reporter.seconds.end() && link->second > 0.0) {
      std::printf("  %-44s %.2fx the link-level round trip (mean time per request, same bytes)\n",
                  "session keep-alive", session->second / link->second);
      double sessionP50 = reporter.counters["BM_RequestRoundTrip_Session/real_time"]["p50_us"];
      double linkP50 = reporter.counters["BM_RequestRoundTrip_Standin/real_time"]["p50_us"];
      if (linkP50 > 0.0) std::printf("  %-44s %.2fx at p50\n", "", sessionP50 / linkP50);
    }
  }
  latency("BM_SessionStopWithStalledRequest/iterations:20");
  {
    auto found = reporter.counters.find("BM_SessionStopWithStalledRequest/iterations:20/real_time");
    if (found != reporter.counters.end()) {
      std::printf("  %-44s p50 %.1f us after Stop began\n", "stalled request released", found->second["release_p50_us"]);
    }
  }
  latency("BM_PublishToReceive_Channel");
  latency("BM_PublishToReceive_BareZmq");
  std::printf("\nRequirement: frame events of 1-2 KB at tens to hundreds per second, a few MB/s at most "
              "(frame event used here: %zu bytes).\n",
              FrameEventBytes().size());
  benchmark::Shutdown();
  return 0;
}
