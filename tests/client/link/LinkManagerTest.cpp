// The link manager on real sockets: address rules, the slot table, refusal of
// bad slots and lengths, enciphering of tcp parts, odd parts, and closing a
// slot while another thread is blocked on it.
#include <time.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkKeySettings.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"
#include "tests/client/link/support/RawSockets.h"

namespace {

using linktest::BindAnyPort;
using linktest::RawSocket;
using linktest::WaitForSubscription;

constexpr auto kDeadline = std::chrono::seconds(60);

// Undoes the tcp enciphering with a key schedule built from the process-wide seed, the same one
// the link uses. The string is taken by value, and CipherInPlace writes its output over its input,
// so only this copy changes and the caller keeps its bytes.
std::string Decipher(std::string bytes) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
  uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[0]);
  DataUtil::CipherInPlace(p, p, static_cast<int32_t>(bytes.size()), key, false);
  return bytes;
}

// The reverse of Decipher (last argument true): it gives the bytes a raw peer must put on the wire
// so that the manager's subscriber deciphers them back to plain text.
std::string Encipher(std::string bytes) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
  uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[0]);
  DataUtil::CipherInPlace(p, p, static_cast<int32_t>(bytes.size()), key, true);
  return bytes;
}

// CPU time used by the calling thread only, in seconds. Comparing it with wall time tells a retry
// loop that sleeps from one that spins.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process's one manager, as the system makes it: in the root context.
class LinkManagerTest : public testing::Test {
 protected:
  // CloseAll runs first so that each test starts with no registrations and no open slots left by
  // an earlier test sharing the one manager. Init then creates the context that every open needs.
  // raw is a separate one-thread context for the test's own peer sockets.
  void SetUp() override {
    manager->CloseAll();
    ASSERT_TRUE(manager->Init());
    raw = ZmqContext::Create(1);
    ASSERT_TRUE(raw);
  }
  // Closes every slot and registration, so no socket opened here is left for the next test to trip
  // over.
  void TearDown() override { manager->CloseAll(); }

  // Looks up a registered endpoint and records a non-fatal failure naming it when the lookup
  // fails; a default-constructed info is returned in that case.
  EndpointInfo Info(const std::string& name) {
    EndpointInfo info;
    EXPECT_TRUE(manager->GetEndpointInfo(name, info)) << name;
    return info;
  }

  // Resolves to the manager in the root context, so every test shares one instance; SetUp and
  // TearDown reset it around each test.
  AutoRequired<LinkManager> manager;
  ZmqContext raw;
};

// Addresses come from transport, host and port. For tcp the bind address uses all interfaces, and
// the connect address uses the given host, or localhost when the host is empty. Negative ports
// draw automatic ports, counting up from 51000 within the current context.
TEST_F(LinkManagerTest, RegistrationGivesTheAddressesOfTheRules) {
  ASSERT_TRUE(manager->RegisterEndpoint("CommandLink", LinkKindRequestReply, LinkTransportTcp, 6438, ""));
  EndpointInfo command = Info("CommandLink");
  EXPECT_EQ(command.bindAddress, "tcp://*:6438");
  EXPECT_EQ(command.connectAddress, "tcp://localhost:6438");
  EXPECT_EQ(command.kind, LinkKindRequestReply);
  EXPECT_EQ(command.transport, LinkTransportTcp);
  EXPECT_EQ(command.openCount, 0);

  // Ports -1 and -7 both count as automatic, and they are handed out in registration order: A gets
  // 51000 and B gets 51001.
  EXPECT_TRUE(manager->RegisterEndpoint("A", LinkKindPair, LinkTransportTcp, -1, "127.0.0.1"));
  EXPECT_TRUE(manager->RegisterEndpoint("B", LinkKindPair, LinkTransportTcp, -7, "host"));
  EXPECT_EQ(Info("A").port, 51000);
  EXPECT_EQ(Info("A").connectAddress, "tcp://127.0.0.1:51000");
  EXPECT_EQ(Info("B").port, 51001);
  EXPECT_EQ(Info("B").bindAddress, "tcp://*:51001");

  // The first registration of a name wins.
  EXPECT_TRUE(manager->RegisterEndpoint("A", LinkKindPublishSubscribe, LinkTransportTcp, 7000, "other"));
  // The repeated registration still reports success, but the port and kind stay as A was first
  // registered.
  EXPECT_EQ(Info("A").port, 51000);
  EXPECT_EQ(Info("A").kind, LinkKindPair);

  // In-process addresses are built from the name alone. The host is ignored, and the port -1 is
  // kept as given instead of drawing an automatic one.
  EXPECT_TRUE(manager->RegisterEndpoint("Local", LinkKindPair, LinkTransportInProcess, -1, "ignored"));
  EXPECT_EQ(Info("Local").bindAddress, "inproc://Local");
  EXPECT_EQ(Info("Local").connectAddress, "inproc://Local");
  EXPECT_EQ(Info("Local").port, -1) << "only tcp endpoints take automatic ports";

  // An unknown transport value (5) still registers, but with empty bind and connect addresses.
  EXPECT_TRUE(manager->RegisterEndpoint("Odd", LinkKindPair, static_cast<LinkTransport>(5), 1, "h"));
  EXPECT_EQ(Info("Odd").bindAddress, "");
  EXPECT_EQ(Info("Odd").connectAddress, "");

  // A request socket on the command link connects (nobody needs to listen).
  std::unique_ptr<LinkEndpoint> request = manager->OpenEndpoint("CommandLink", LinkSocketRequest);
  ASSERT_TRUE(request);
  // openCount counts the live sockets on this name, so one open raises it from 0 to 1.
  EXPECT_EQ(Info("CommandLink").openCount, 1);

  // CloseAll drops every registration and the context, and it also invalidates endpoints already
  // handed out. The unique_ptr still exists but its slot is gone, so the type query, Send and
  // Close on it all fail.
  manager->CloseAll();
  EndpointInfo gone;
  EXPECT_FALSE(manager->GetEndpointInfo("A", gone));
  EXPECT_FALSE(manager->OpenEndpoint("CommandLink", LinkSocketRequest)) << "no context until Init";
  LinkSocketType type;
  EXPECT_FALSE(request->GetSocketType(type)) << "CloseAll closed the open endpoint";
  EXPECT_LE(request->Send(const_cast<char*>("x"), 1, false), 0);
  EXPECT_FALSE(request->Close());

  // After a fresh Init the automatic counter is back at 51000, so the counter lives with the
  // context and is reset by CloseAll.
  ASSERT_TRUE(manager->Init());
  EXPECT_TRUE(manager->RegisterEndpoint("C", LinkKindPair, LinkTransportTcp, -1, ""));
  EXPECT_EQ(Info("C").port, 51000) << "a new context starts the automatic ports again";
}

// Slots are handed out as 0, 1, 2 and so on up to kSlotCount-1, and the next open fails once all
// are taken. A freed slot is reused before any higher one because the lowest free index always
// wins.
TEST_F(LinkManagerTest, SixteenSlotsAndTheLowestFreeOneIsTaken) {
  ASSERT_TRUE(manager->RegisterEndpoint("Fan", LinkKindPublishSubscribe, LinkTransportInProcess, 0, ""));
  std::vector<std::unique_ptr<LinkEndpoint>> open;
  for (int i = 0; i < LinkManager::kSlotCount; ++i) {
    open.push_back(manager->OpenEndpoint("Fan", LinkSocketSubscribe));
    ASSERT_TRUE(open.back()) << i;
    EXPECT_EQ(open.back()->GetSlot(), i);
  }
  EXPECT_FALSE(manager->OpenEndpoint("Fan", LinkSocketSubscribe)) << "a seventeenth socket";

  // Close frees the slot and marks the endpoint with slot -1. A second Close on it finds no slot
  // and fails.
  ASSERT_TRUE(open[3]->Close());
  EXPECT_EQ(open[3]->GetSlot(), -1);
  EXPECT_FALSE(open[3]->Close()) << "already closed";
  // Unknown names and socket types out of range (9 and -1) are refused before any slot is claimed,
  // which is why slot 3 is still the lowest free one afterwards.
  EXPECT_FALSE(manager->OpenEndpoint("Unknown", LinkSocketSubscribe));
  EXPECT_FALSE(manager->OpenEndpoint("Fan", static_cast<LinkSocketType>(9)));
  EXPECT_FALSE(manager->OpenEndpoint("Fan", static_cast<LinkSocketType>(-1)));
  std::unique_ptr<LinkEndpoint> again = manager->OpenEndpoint("Fan", LinkSocketSubscribe);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetSlot(), 3) << "the refused opens took no slot";

  // Resetting the pointer runs the endpoint's destructor, which frees slot 7 just as Close would.
  open[7].reset();  // the destructor closes the slot
  std::unique_ptr<LinkEndpoint> seventh = manager->OpenEndpoint("Fan", LinkSocketSubscribe);
  ASSERT_TRUE(seventh);
  EXPECT_EQ(seventh->GetSlot(), 7);
}

TEST_F(LinkManagerTest, SlotTypesRoundTrip) {
  // An endpoint kind that neither binds nor connects, so that any type opens.
  ASSERT_TRUE(manager->RegisterEndpoint("Loose", static_cast<LinkEndpointKind>(9), LinkTransportInProcess, 0, ""));
  // Walks every socket type from LinkSocketPublish through LinkSocketRawReply. Each slot reports
  // the type it was opened with, and once closed the slot reports no type at all. Every iteration
  // closes its endpoint, so openCount is back to 0 after the loop.
  for (int32_t t = LinkSocketPublish; t <= LinkSocketRawReply; ++t) {
    std::unique_ptr<LinkEndpoint> endpoint = manager->OpenEndpoint("Loose", static_cast<LinkSocketType>(t));
    ASSERT_TRUE(endpoint) << t;
    LinkSocketType type = LinkSocketPublish;
    ASSERT_TRUE(endpoint->GetSocketType(type));
    EXPECT_EQ(type, t);
    const int32_t slot = endpoint->GetSlot();
    endpoint->Close();
    EXPECT_FALSE(manager->GetSlotType(slot, type)) << "a closed slot has no type";
  }
  EXPECT_EQ(Info("Loose").openCount, 0);
}

TEST_F(LinkManagerTest, SlotsOutsideTheTableAndBadLengthsAreRefused) {
  // Each slot-based call rejects indexes outside 0..kSlotCount-1, including -1 and INT_MIN. It
  // returns 0 or false without writing to the caller's buffer or changing the more flag.
  for (int32_t slot : {-1, LinkManager::kSlotCount, 1000, INT_MIN}) {
    SCOPED_TRACE(slot);
    char data[4] = {'a', 'b', 'c', 'd'};
    bool more = true;
    LinkSocketType type;
    EXPECT_EQ(manager->Send(slot, data, 4, false), 0);
    EXPECT_EQ(manager->Receive(slot, data, 4, false, more), 0);
    EXPECT_TRUE(more) << "left as the caller set it";
    EXPECT_FALSE(manager->GetSlotType(slot, type));
    EXPECT_FALSE(manager->CloseSlot(slot));
    EXPECT_FALSE(manager->SetSlotIdentity(slot, "id"));
  }
  // An index inside the table whose slot is unoccupied is refused as well.
  EXPECT_FALSE(manager->CloseSlot(5)) << "a free slot";

  ASSERT_TRUE(manager->RegisterEndpoint("P", LinkKindPair, LinkTransportInProcess, 0, ""));
  std::unique_ptr<LinkEndpoint> a = manager->OpenEndpoint("P", LinkSocketPair);
  std::unique_ptr<LinkEndpoint> b = manager->OpenEndpoint("P", LinkSocketPair);
  ASSERT_TRUE(a && b);
  char data[4] = {'a', 'b', 'c', 'd'};
  bool more = false;
  // Lengths of zero or below return 0 before the socket is used, on both the send and receive
  // sides.
  for (int32_t length : {0, -1, INT_MIN}) {
    EXPECT_EQ(a->Send(data, length, false), 0) << length;
    EXPECT_EQ(b->Receive(data, length, false, more), 0) << length;
  }
  // A null buffer with a positive length is refused with 0 in the same way.
  EXPECT_EQ(a->Send(nullptr, 4, false), 0);
  EXPECT_EQ(data[0], 'a');
  // The receive does not block (false), so with nothing queued it returns below 1 instead of
  // waiting.
  EXPECT_LT(b->Receive(data, 4, false, more), 1) << "nothing was sent";
  EXPECT_TRUE(a->Close());
  // After Close the endpoint's slot is -1, and the manager treats that like any other index
  // outside the table.
  EXPECT_EQ(a->Send(data, 4, false), 0) << "slot -1 is refused like any index outside the table";
  EXPECT_EQ(a->Receive(data, 4, false, more), 0);
}

// For a pair over the in-process transport, the first open binds and the second connects, so the
// two endpoints are peers. Parts sent with more set arrive in order with more still set.
TEST_F(LinkManagerTest, PairInProcessBindsFirstAndCarriesPlainParts) {
  ASSERT_TRUE(manager->RegisterEndpoint("P", LinkKindPair, LinkTransportInProcess, 0, ""));
  std::unique_ptr<LinkEndpoint> first = manager->OpenEndpoint("P", LinkSocketPair);
  std::unique_ptr<LinkEndpoint> second = manager->OpenEndpoint("P", LinkSocketPair);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Info("P").openCount, 2);

  char hello[] = "hello";
  // Send returns the number of bytes sent. With more set to true, the next part joins the same
  // message.
  EXPECT_EQ(second->Send(hello, 5, true), 5);
  EXPECT_STREQ(hello, "hello") << "in-process parts are not enciphered";
  char world[] = "world!";
  EXPECT_EQ(second->Send(world, 6, false), 6);

  char buffer[16] = {};
  bool more = false;
  // The result is the part's length, not the buffer size, and more tells whether another part of
  // the same message follows.
  ASSERT_EQ(first->Receive(buffer, sizeof buffer, true, more), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(more);
  ASSERT_EQ(first->Receive(buffer, sizeof buffer, true, more), 6);
  EXPECT_EQ(std::string(buffer, 6), "world!");
  EXPECT_FALSE(more);
  EXPECT_LT(first->Receive(buffer, sizeof buffer, false, more), 1) << "nothing waiting";
  EXPECT_FALSE(more);
}

// Over tcp, Send overwrites the caller's buffer with ciphertext before handing it to the socket,
// and Receive deciphers into the caller's buffer. The ciphertext is as long as the plain text;
// this 25-byte sentence stays 25 bytes.
TEST_F(LinkManagerTest, TcpPartsAreEncipheredInPlaceAndDecipheredOnArrival) {
  // Sending: a raw pull socket sees the ciphertext the caller's buffer became.
  ZmqSocket pull = RawSocket(raw, ZMQ_PULL);
  // The raw pull socket binds a free port, and the manager's push endpoint is registered to
  // connect to that port.
  int pullPort = BindAnyPort(pull);
  ASSERT_GT(pullPort, 0);
  ASSERT_TRUE(manager->RegisterEndpoint("Out", LinkKindPipeline, LinkTransportTcp, pullPort, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> push = manager->OpenEndpoint("Out", LinkSocketPush);
  ASSERT_TRUE(push);
  const std::string plain = "the tip rests on target 7";
  std::string buffer = plain;
  ASSERT_EQ(push->Send(&buffer[0], static_cast<int32_t>(buffer.size()), false), static_cast<int32_t>(plain.size()));
  EXPECT_NE(buffer, plain) << "the caller's buffer is overwritten";
  char received[64];
  int got = zmq_recv(pull.get(), received, sizeof received, 0);
  ASSERT_EQ(got, static_cast<int>(plain.size()));
  // The bytes on the wire equal the overwritten buffer, and deciphering them with the process key
  // gives the plain text back.
  EXPECT_EQ(std::string(received, static_cast<size_t>(got)), buffer);
  EXPECT_EQ(Decipher(buffer), plain);

  // Receiving: a part enciphered by a raw publisher arrives deciphered.
  ZmqSocket xpub = RawSocket(raw, ZMQ_XPUB);
  // With verbose on, the XPUB passes every subscription up to the test, so WaitForSubscription can
  // tell when the manager's subscriber has joined. A part published before that would be dropped.
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  int pubPort = BindAnyPort(xpub);
  ASSERT_TRUE(manager->RegisterEndpoint("In", LinkKindPublishSubscribe, LinkTransportTcp, pubPort, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> sub = manager->OpenEndpoint("In", LinkSocketSubscribe);
  ASSERT_TRUE(sub);
  ASSERT_TRUE(WaitForSubscription(xpub));
  // Enciphered by hand, as a tcp peer running the manager would send it.
  std::string wire = Encipher(plain);
  ASSERT_EQ(zmq_send(xpub.get(), wire.data(), wire.size(), 0), static_cast<int>(wire.size()));
  bool more = true;
  char part[64];
  got = sub->Receive(part, sizeof part, true, more);
  ASSERT_EQ(got, static_cast<int>(plain.size()));
  EXPECT_EQ(std::string(part, static_cast<size_t>(got)), plain);
  EXPECT_FALSE(more);
}

// Receive reports a part's full length even when it does not fit in the buffer. It passes over a
// message that is one lone empty part, but reports empty parts inside a multipart message with
// length 0.
TEST_F(LinkManagerTest, LongAndEmptyPartsAreReportedAsTheyCame) {
  ZmqSocket xpub = RawSocket(raw, ZMQ_XPUB);
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  int port = BindAnyPort(xpub);
  ASSERT_TRUE(manager->RegisterEndpoint("In", LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> sub = manager->OpenEndpoint("In", LinkSocketSubscribe);
  ASSERT_TRUE(sub);
  ASSERT_TRUE(WaitForSubscription(xpub));

  auto send = [&](const std::string& bytes, bool more) {
    // Empty parts go out as they are, with nothing to encipher; every other part is enciphered as
    // the manager expects from a tcp peer.
    std::string wire = bytes.empty() ? bytes : Encipher(bytes);
    ASSERT_GE(zmq_send(xpub.get(), wire.data(), wire.size(), more ? ZMQ_SNDMORE : 0), 0);
  };
  send(std::string(200 * 1024, 'L'), false);
  send("", false);  // a whole message of nothing: passed over
  send("next", false);
  send("abc", true);
  send("", false);  // an empty final part ends that message
  send("", true);   // an empty first part of a message
  send("z", false);

  // 131072 bytes, smaller than the first part of 200 * 1024 = 204800 bytes, so that receive is
  // truncated.
  std::vector<char> buffer(131072);
  bool more = true;
  int32_t capacity = static_cast<int32_t>(buffer.size());
  // 204800 is returned although only 131072 bytes fit, so callers must compare the result with
  // their capacity to detect truncation.
  EXPECT_EQ(sub->Receive(buffer.data(), capacity, true, more), 200 * 1024) << "the full length of a part too long";
  EXPECT_FALSE(more);
  // The lone empty message sent second was passed over, so "next" is the next result.
  ASSERT_EQ(sub->Receive(buffer.data(), capacity, true, more), 4);
  EXPECT_EQ(std::string(buffer.data(), 4), "next");
  ASSERT_EQ(sub->Receive(buffer.data(), capacity, true, more), 3);
  EXPECT_TRUE(more);
  // The empty final part of the "abc" message: length 0 with more false.
  EXPECT_EQ(sub->Receive(buffer.data(), capacity, true, more), 0);
  EXPECT_FALSE(more);
  // The empty first part of the "z" message: length 0 with more true, then the 1-byte "z" follows.
  EXPECT_EQ(sub->Receive(buffer.data(), capacity, true, more), 0);
  EXPECT_TRUE(more);
  ASSERT_EQ(sub->Receive(buffer.data(), capacity, true, more), 1);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_FALSE(more);
}

// Runs `call` on another thread; closing `endpoint` must end it promptly.
void ExpectCloseEnds(LinkEndpoint& endpoint, std::function<int32_t()> call, const char* what) {
  // The worker sets started itself, so the main thread knows the call has begun before it checks
  // that the call is blocked.
  std::atomic<bool> started{false};
  std::future<int32_t> result = std::async(std::launch::async, [&]() {
    started.store(true);
    return call();
  });
  while (!started.load()) std::this_thread::yield();
  // If no result has arrived after 300 ms, the call is taken to be blocked. A call that returned
  // early would make the later close prove nothing.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << what << " should still be blocked";
  auto closing = std::chrono::steady_clock::now();
  // Close runs on the main thread while the worker is still inside Receive or Send on the same
  // slot, and it must wake that call.
  EXPECT_TRUE(endpoint.Close());
  // kDeadline only turns a hang into a failure; the check below demands that the call end less
  // than one second after the close.
  ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready) << what << " did not end after the close";
  // A call woken by the close reports 0 or a negative value, never a byte count.
  EXPECT_LE(result.get(), 0) << what;
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1)) << what;
}

TEST_F(LinkManagerTest, ClosingASlotEndsABlockedReceiveOrSend) {
  // UnusedPort gives a port with no listener, so the subscriber never receives a part and its
  // receive blocks.
  ASSERT_TRUE(manager->RegisterEndpoint("Silent", LinkKindPublishSubscribe, LinkTransportTcp,
                                        linktest::UnusedPort(raw), "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> sub = manager->OpenEndpoint("Silent", LinkSocketSubscribe);
  ASSERT_TRUE(sub);
  std::vector<char> buffer(64);
  bool more = false;
  ExpectCloseEnds(*sub, [&]() { return sub->Receive(buffer.data(), 64, true, more); }, "receive");

  ASSERT_TRUE(manager->RegisterEndpoint("Nobody", LinkKindPipeline, LinkTransportTcp, linktest::UnusedPort(raw),
                                        "127.0.0.1"));
  // A push with no peer accepts parts until its queue reaches the high-water mark; after that, a
  // send blocks.
  std::unique_ptr<LinkEndpoint> push = manager->OpenEndpoint("Nobody", LinkSocketPush);
  ASSERT_TRUE(push);
  // Parts queue up to the high-water mark; the send after that waits.
  ExpectCloseEnds(
      *push,
      [&]() {
        // Sends 100-byte parts until one returns 0 or less. The first send that blocks is the one
        // Close must wake.
        for (;;) {
          char part[100] = {};
          int32_t r = push->Send(part, sizeof part, false);
          if (r <= 0) return r;
        }
      },
      "send without a peer");
}

TEST_F(LinkManagerTest, AnOutOfTurnSendRetriesWithoutSpinningUntilClosed) {
  // The raw router takes the first request and never replies, so the request socket stays waiting
  // for a reply.
  ZmqSocket router = RawSocket(raw, ZMQ_ROUTER);
  int port = BindAnyPort(router);
  ASSERT_TRUE(manager->RegisterEndpoint("Cmd", LinkKindRequestReply, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> request = manager->OpenEndpoint("Cmd", LinkSocketRequest);
  ASSERT_TRUE(request);
  std::string first = "first request";
  ASSERT_GT(request->Send(&first[0], static_cast<int32_t>(first.size()), false), 0);

  // The request socket now waits for a reply: a second send fails at once,
  // again and again, until the slot is closed.
  double cpu = 0.0;
  // The request socket refuses this second send at once, and Send keeps retrying it. The loop must
  // sleep between tries rather than spin, and only Close ends it.
  std::string second = "second request";
  auto started = std::chrono::steady_clock::now();
  ExpectCloseEnds(
      *request,
      [&]() {
        // Measured inside the worker, because ThreadCpuSeconds counts only the calling thread's
        // time.
        double before = ThreadCpuSeconds();
        int32_t r = request->Send(&second[0], static_cast<int32_t>(second.size()), false);
        cpu = ThreadCpuSeconds() - before;
        return r;
      },
      "out-of-turn send");
  // wall spans the whole helper, at least the 300 ms blocked check plus the close. A retry loop
  // that sleeps uses well under half of that in CPU.
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(cpu, wall / 2) << "the retry loop spun: " << cpu << " s of CPU in " << wall << " s";
}

TEST_F(LinkManagerTest, SlotIdentityNeedsAnOpenSlotAndALegalIdentity) {
  // Kind 9 neither binds nor connects, so a raw request socket opens on an in-process name with no
  // peer.
  ASSERT_TRUE(manager->RegisterEndpoint("Loose", static_cast<LinkEndpointKind>(9), LinkTransportInProcess, 0, ""));
  std::unique_ptr<LinkEndpoint> dealer = manager->OpenEndpoint("Loose", LinkSocketRawRequest);
  ASSERT_TRUE(dealer);
  // Identity is accepted only on an open slot and only with a length from 1 to 255 bytes; an empty
  // or 256-byte identity is refused.
  EXPECT_TRUE(manager->SetSlotIdentity(dealer->GetSlot(), "client-7"));
  EXPECT_FALSE(manager->SetSlotIdentity(dealer->GetSlot(), "")) << "1 to 255 bytes";
  EXPECT_FALSE(manager->SetSlotIdentity(dealer->GetSlot(), std::string(256, 'i')));
  const int32_t slot = dealer->GetSlot();
  dealer->Close();
  // Once the slot is closed, even an identity that was accepted before is refused.
  EXPECT_FALSE(manager->SetSlotIdentity(slot, "client-7"));
}

}  // namespace
