// Whole envelopes over tcp loopback between the client's channel and a peer
// that frames and enciphers on its own (the stand-in service's codec):
// request/reply and publish/subscribe, one part and several, and a wrong key
// that leaves the link usable.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zmq.h>

#include "client/link/LinkChannel.h"
#include "client/link/LinkManager.h"
#include "runtime/Autowired.h"
#include "tests/client/link/support/Envelopes.h"
#include "tests/client/link/support/RawSockets.h"
#include "tools/tracking_standin/StandinCodec.h"

namespace {

using linktest::BindAnyPort;
using linktest::EnvelopeOfSize;
using linktest::RawSocket;
using linktest::WaitForSubscription;
using Vorn::Tools::RawPart;
using Vorn::Tools::StandinCodec;
namespace wire = ::Vorn::Message;

constexpr size_t kPart = 131072;
constexpr auto kDeadline = std::chrono::seconds(60);

// The smallest envelope there is (its type alone, 2 bytes), then the part
// boundaries, then several parts.
std::vector<wire::Message> Envelopes() {
  wire::Message smallest;
  smallest.set_type(wire::Message::Request);
  return {smallest, EnvelopeOfSize(kPart), EnvelopeOfSize(kPart + 1), EnvelopeOfSize(300 * 1024)};
}

std::string Join(const StandinCodec& codec, std::vector<RawPart> parts, size_t first) {
  std::string joined;
  for (size_t i = first; i < parts.size(); ++i) {
    codec.Decipher(parts[i].bytes);
    joined += parts[i].bytes;
  }
  return joined;
}

void ExpectLinkFraming(const std::vector<RawPart>& parts, size_t first, size_t size) {
  size_t count = (size + kPart - 1) / kPart;
  ASSERT_EQ(parts.size() - first, count);
  for (size_t i = first; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    EXPECT_EQ(parts[i].bytes.size(), last ? size - (count - 1) * kPart : kPart);
    EXPECT_EQ(parts[i].more, !last);
  }
}

LinkKeySettings OtherKeys() {
  LinkKeySettings keys = LinkKeySettings::Process();
  keys.seed += 1;
  return keys;
}

class LinkLoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    manager->CloseAll();
    ASSERT_TRUE(manager->Init());
    raw = ZmqContext::Create(1);
  }
  void TearDown() override { manager->CloseAll(); }

  AutoRequired<LinkManager> manager;
  ZmqContext raw;
  StandinCodec codec{LinkKeySettings::Process()};
};

TEST_F(LinkLoopbackTest, RequestsAndRepliesArriveWhole) {
  ZmqSocket router = RawSocket(raw, ZMQ_ROUTER);
  int port = BindAnyPort(router);
  ASSERT_GT(port, 0);
  ASSERT_TRUE(manager->RegisterEndpoint("CommandLink", LinkKindRequestReply, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> endpoint = manager->OpenEndpoint("CommandLink", LinkSocketRequest);
  ASSERT_TRUE(endpoint);
  LinkChannel channel(endpoint.get());

  for (const wire::Message& request : Envelopes()) {
    const std::string bytes = request.SerializeAsString();
    SCOPED_TRACE(bytes.size());
    // The reply differs from the request, so that a reply echoing the
    // request's own bytes would not pass.
    wire::Message answer = EnvelopeOfSize(bytes.size() + 40, 'r');
    wire::Message reply;
    std::future<bool> exchange =
        std::async(std::launch::async, [&]() { return channel.Request(request, reply); });

    std::vector<RawPart> parts;
    bool overflow = false;
    ASSERT_TRUE(Vorn::Tools::ReceiveRawMessage(router.get(), parts, 0, 128u << 20, overflow));
    ASSERT_GE(parts.size(), 3u);
    EXPECT_TRUE(parts[1].bytes.empty()) << "the request socket's delimiter";
    ExpectLinkFraming(parts, 2, bytes.size());
    EXPECT_NE(parts[2].bytes.substr(0, 16), bytes.substr(0, 16)) << "parts travel enciphered";
    EXPECT_EQ(Join(codec, parts, 2), bytes);

    std::vector<std::string> out = {parts[0].bytes, std::string()};
    for (std::string& part : codec.Split(answer.SerializeAsString())) out.push_back(std::move(part));
    ASSERT_TRUE(Vorn::Tools::SendRawMessage(router.get(), out));
    ASSERT_EQ(exchange.wait_for(kDeadline), std::future_status::ready);
    ASSERT_TRUE(exchange.get());
    EXPECT_EQ(reply.SerializeAsString(), answer.SerializeAsString());
  }
}

TEST_F(LinkLoopbackTest, PublishedEnvelopesArriveWholeAndInOrder) {
  ZmqSocket xpub = RawSocket(raw, ZMQ_XPUB);
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  int port = BindAnyPort(xpub);
  ASSERT_TRUE(manager->RegisterEndpoint("EventLink", LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> endpoint = manager->OpenEndpoint("EventLink", LinkSocketSubscribe);
  ASSERT_TRUE(endpoint);
  ASSERT_TRUE(WaitForSubscription(xpub));
  LinkChannel channel(endpoint.get());

  std::vector<wire::Message> sent = Envelopes();
  for (const wire::Message& m : sent) {
    ASSERT_TRUE(Vorn::Tools::SendRawMessage(xpub.get(), codec.Split(m.SerializeAsString())));
  }
  for (const wire::Message& m : sent) {
    wire::Message received;
    ASSERT_TRUE(channel.Receive(received));
    EXPECT_EQ(received.SerializeAsString(), m.SerializeAsString());
  }
}

TEST_F(LinkLoopbackTest, ChannelToChannelOverPublishAndSubscribe) {
  // Both ends are the client's own. The publisher binds a port the kernel
  // found free (the automatic ports start at a fixed number that another
  // program may hold, and the manager does not report a failed bind).
  const int port = linktest::FreePort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(manager->RegisterEndpoint("Both", LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> pub = manager->OpenEndpoint("Both", LinkSocketPublish);
  ASSERT_TRUE(pub);
  ASSERT_TRUE(linktest::PortHeld(port)) << "the publisher's bind of port " << port << " failed";
  std::unique_ptr<LinkEndpoint> sub = manager->OpenEndpoint("Both", LinkSocketSubscribe);
  ASSERT_TRUE(sub);
  LinkChannel publisher(pub.get());
  LinkChannel subscriber(sub.get());

  // A subscription takes a moment to reach the publisher: probe until one
  // arrives, then send the real envelopes and skip leftover probes.
  wire::Message probe;
  probe.set_type(wire::Message::Event);
  probe.mutable_event()->set_type(wire::Event::Unhandled);
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  bool through = false;
  std::vector<char> buffer(kPart);
  while (!through && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(publisher.Send(probe));
    // The publisher gives no notice of a subscription: probes are sent until
    // one gets through (a blocking receive would wait for good when the
    // probe was dropped).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool more = false;
    through = sub->Receive(buffer.data(), static_cast<int32_t>(kPart), false, more) > 0;
  }
  ASSERT_TRUE(through) << "no subscription reached the publisher";

  std::vector<wire::Message> sent = Envelopes();
  sent.erase(sent.begin());  // the type-only envelope is no event
  for (const wire::Message& m : sent) ASSERT_TRUE(publisher.Send(m));
  for (const wire::Message& m : sent) {
    wire::Message received;
    do {
      ASSERT_TRUE(subscriber.Receive(received));
    } while (received.event().type() == wire::Event::Unhandled);
    EXPECT_EQ(received.SerializeAsString(), m.SerializeAsString());
  }
}

TEST_F(LinkLoopbackTest, AWrongKeyFailsThatMessageAndTheLinkStaysUsable) {
  StandinCodec wrong(OtherKeys());
  LinkKeySettings otherIv = LinkKeySettings::Process();
  otherIv.iv[3] ^= 0x10;
  StandinCodec wrongIv(otherIv);

  ZmqSocket xpub = RawSocket(raw, ZMQ_XPUB);
  xpub.SetInt(ZMQ_XPUB_VERBOSE, 1);
  int port = BindAnyPort(xpub);
  ASSERT_TRUE(manager->RegisterEndpoint("EventLink", LinkKindPublishSubscribe, LinkTransportTcp, port, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> endpoint = manager->OpenEndpoint("EventLink", LinkSocketSubscribe);
  ASSERT_TRUE(endpoint);
  ASSERT_TRUE(WaitForSubscription(xpub));
  LinkChannel channel(endpoint.get());

  const wire::Message good = EnvelopeOfSize(2 * kPart + 10, 'g');
  for (const StandinCodec* bad : {&wrong, &wrongIv}) {
    ASSERT_TRUE(Vorn::Tools::SendRawMessage(xpub.get(), bad->Split(EnvelopeOfSize(2 * kPart + 10).SerializeAsString())));
    ASSERT_TRUE(Vorn::Tools::SendRawMessage(xpub.get(), codec.Split(good.SerializeAsString())));
    wire::Message received;
    bool ok = channel.Receive(received);
    EXPECT_FALSE(ok && received.SerializeAsString() == good.SerializeAsString());
    EXPECT_FALSE(ok && received.has_event()) << "the wrongly keyed message gives nothing usable";
    ASSERT_TRUE(channel.Receive(received));
    EXPECT_EQ(received.SerializeAsString(), good.SerializeAsString());
  }

  // On the command link: a reply under the wrong key, then the next exchange
  // works.
  ZmqSocket router = RawSocket(raw, ZMQ_ROUTER);
  int commandPort = BindAnyPort(router);
  ASSERT_TRUE(manager->RegisterEndpoint("CommandLink", LinkKindRequestReply, LinkTransportTcp, commandPort, "127.0.0.1"));
  std::unique_ptr<LinkEndpoint> command = manager->OpenEndpoint("CommandLink", LinkSocketRequest);
  LinkChannel requests(command.get());
  wire::Message request;
  request.set_type(wire::Message::Request);
  request.mutable_request()->set_type(wire::Request::KeepAlive);
  for (const StandinCodec* replyCodec : {&wrong, &codec}) {
    wire::Message reply;
    std::future<bool> exchange = std::async(std::launch::async, [&]() { return requests.Request(request, reply); });
    std::vector<RawPart> parts;
    bool overflow = false;
    ASSERT_TRUE(Vorn::Tools::ReceiveRawMessage(router.get(), parts, 0, 1u << 20, overflow));
    std::vector<std::string> out = {parts[0].bytes, std::string()};
    for (std::string& part : replyCodec->Split(good.SerializeAsString())) out.push_back(std::move(part));
    ASSERT_TRUE(Vorn::Tools::SendRawMessage(router.get(), out));
    ASSERT_EQ(exchange.wait_for(kDeadline), std::future_status::ready);
    bool ok = exchange.get();
    if (replyCodec == &codec) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(reply.SerializeAsString(), good.SerializeAsString());
    } else {
      EXPECT_FALSE(ok && reply.has_event());
    }
  }
}

}  // namespace
