// Framing of envelopes into parts and back, over an in-memory socket: part
// sizes and flags, round trips, resynchronisation after bad messages, and
// failed sends.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkEndpointCopyInputStream.h"
#include "client/link/LinkEndpointCopyOutputStream.h"
#include "client/link/LinkKeySettings.h"
#include "tests/client/link/support/Envelopes.h"
#include "tests/client/link/support/MemoryPartIO.h"

namespace {

using linktest::EnvelopeOfSize;
using linktest::MemoryPartIO;
using linktest::Part;
namespace wire = ::Vorn::Message;

// The size of every full part. The output stream hands out buffers of this size, and the framing
// splits messages at this length.
constexpr size_t kPart = 131072;

// The sizes the framing must split exactly: around one, two and three parts.
std::vector<size_t> BoundarySizes() {
  // Sizes at and near one, two and three part lengths, plus 16 sizes on each side of each
  // boundary, so an off-by-one in the splitting shows up.
  std::vector<size_t> sizes = {32, 100, kPart - 1, kPart, kPart + 1, 3 * kPart + 5};
  for (size_t k = 1; k <= 3; ++k) {
    for (size_t d = 1; d <= 16; ++d) {
      sizes.push_back(k * kPart - d);
      sizes.push_back(k * kPart + d);
    }
  }
  return sizes;
}

void ExpectFraming(const std::vector<Part>& parts, size_t size) {
  // A message of size bytes must arrive as ceil(size / kPart) parts. For example, 2*kPart+77 gives
  // 3 parts of kPart, kPart and 77 bytes, with more set on the first two only.
  size_t count = (size + kPart - 1) / kPart;
  ASSERT_EQ(parts.size(), count) << "size " << size;
  for (size_t i = 0; i + 1 < count; ++i) {
    EXPECT_EQ(parts[i].bytes.size(), kPart) << "part " << i;
    EXPECT_TRUE(parts[i].more) << "part " << i;
  }
  // At an exact multiple such as kPart, count is 1, so the single part is full: kPart - 0 * kPart.
  EXPECT_EQ(parts.back().bytes.size(), size - (count - 1) * kPart);
  EXPECT_FALSE(parts.back().more);
}

TEST(LinkFraming, EveryPartButTheLastIsFullAndCarriesTheMoreFlag) {
  // Each size is sent plain and then enciphered. The parts must follow the framing, and a fresh
  // receiver using the same key must rebuild the identical message with no part left over.
  for (bool enciphered : {false, true}) {
    BF_KEY key;
    DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
    for (size_t size : BoundarySizes()) {
      SCOPED_TRACE(testing::Message() << "size " << size << (enciphered ? " enciphered" : ""));
      wire::Message message = EnvelopeOfSize(size);
      MemoryPartIO sender;
      if (enciphered) sender.key = &key;
      {
        // The channel is scoped, so it is destroyed before the sent parts are inspected.
        LinkChannel channel(&sender);
        ASSERT_TRUE(channel.Send(message));
      }
      ExpectFraming(sender.sent, size);
      if (enciphered) {
        // The decimal size followed by a colon must not show up in the first part on the wire when
        // enciphering is on.
        EXPECT_EQ(sender.sent[0].bytes.find(std::to_string(size) + ":"), std::string::npos);
      }

      MemoryPartIO receiver;
      receiver.key = sender.key;
      for (Part& part : sender.sent) receiver.incoming.push_back(part);
      LinkChannel channel(&receiver);
      wire::Message received;
      ASSERT_TRUE(channel.Receive(received));
      EXPECT_EQ(received.SerializeAsString(), message.SerializeAsString());
      EXPECT_TRUE(receiver.incoming.empty());
    }
  }
}

// ByteCount counts serialized bytes across all parts. Flush(true) sends what is buffered as the
// message's final part, and a second Flush with nothing buffered succeeds without sending
// anything.
TEST(LinkFraming, ByteCountsAndTheEndOfAMessage) {
  const size_t size = 2 * kPart + 77;
  wire::Message message = EnvelopeOfSize(size);
  MemoryPartIO link;
  LinkEndpointCopyOutputStream out(&link);
  ASSERT_TRUE(message.SerializeToZeroCopyStream(&out));
  ASSERT_TRUE(out.Flush(true));
  EXPECT_EQ(out.ByteCount(), static_cast<int64_t>(size));
  EXPECT_TRUE(out.Flush(true)) << "nothing buffered";

  // A second message right behind the first.
  wire::Message second = EnvelopeOfSize(300, 'y');
  ASSERT_TRUE(second.SerializeToZeroCopyStream(&out));
  ASSERT_TRUE(out.Flush(true));

  MemoryPartIO receiver;
  for (Part& part : link.sent) receiver.incoming.push_back(part);
  LinkEndpointCopyInputStream in(&receiver);
  const void* data = nullptr;
  int got = 0;
  // The input stream yields one buffer per part: kPart, kPart, then 77 bytes.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(in.Next(&data, &got));
    EXPECT_EQ(static_cast<size_t>(got), i < 2 ? kPart : 77u);
  }
  // At the end of a message Next returns false once and leaves the stream idle, while ByteCount
  // still holds the message's total.
  EXPECT_FALSE(in.Next(&data, &got)) << "the end of the first message, once";
  EXPECT_TRUE(in.IsIdle());
  EXPECT_EQ(in.ByteCount(), static_cast<int64_t>(size));
  // A Next after the end starts the second message. When nothing is queued, MemoryPartIO behaves
  // as a closed link, so Next fails.
  ASSERT_TRUE(in.Next(&data, &got)) << "the next Next starts the second message";
  EXPECT_EQ(got, 300);
  EXPECT_FALSE(in.Next(&data, &got));
  EXPECT_FALSE(in.Next(&data, &got)) << "nothing queued: the script ends as a closed link";
}

TEST(LinkFraming, BackToBackMessagesAreReceivedApart) {
  MemoryPartIO link;
  std::vector<wire::Message> messages;
  // Four messages of mixed sizes go out in a row. Each must come back exactly and in turn, and the
  // receiver must never block on an empty queue, so no message reads into the next.
  for (size_t size : {kPart + 1, size_t{40}, 2 * kPart, size_t{500}}) messages.push_back(EnvelopeOfSize(size));
  {
    LinkChannel channel(&link);
    for (const wire::Message& m : messages) ASSERT_TRUE(channel.Send(m));
  }
  MemoryPartIO receiver;
  for (Part& part : link.sent) receiver.incoming.push_back(part);
  LinkChannel channel(&receiver);
  for (const wire::Message& m : messages) {
    wire::Message received;
    ASSERT_TRUE(channel.Receive(received));
    EXPECT_EQ(received.SerializeAsString(), m.SerializeAsString());
  }
  EXPECT_EQ(receiver.blockingReceivesOnEmpty, 0);
}

TEST(LinkOutputStream, BackUpAcceptsOnlyTheTailOfTheLastBuffer) {
  MemoryPartIO link;
  LinkEndpointCopyOutputStream out(&link);
  void* data = nullptr;
  int size = 0;
  ASSERT_TRUE(out.Next(&data, &size));
  EXPECT_EQ(size, static_cast<int>(kPart));
  // BackUp is honoured only with a count from 1 up to the size of the last buffer handed out. The
  // counts 0, -1 and kPart+1 each leave ByteCount at kPart.
  for (int count : {0, -1, static_cast<int>(kPart) + 1}) {
    out.BackUp(count);
    EXPECT_EQ(out.ByteCount(), static_cast<int64_t>(kPart)) << count;
  }
  // Handing back kPart-10 bytes leaves 10 bytes written.
  out.BackUp(static_cast<int>(kPart) - 10);
  EXPECT_EQ(out.ByteCount(), 10);
  out.BackUp(5);
  EXPECT_EQ(out.ByteCount(), 10) << "only once per buffer handed out";
  // The next buffer is the unused rest of the same buffer, kPart-10 bytes long, not a fresh one.
  ASSERT_TRUE(out.Next(&data, &size));
  EXPECT_EQ(size, static_cast<int>(kPart) - 10) << "the rest of the same buffer";
  // All of that rest is handed back, so the flush sends a single final part of 10 bytes.
  out.BackUp(static_cast<int>(kPart) - 10);
  ASSERT_TRUE(out.Flush(true));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].bytes.size(), 10u);
  EXPECT_FALSE(link.sent[0].more);

  // A whole buffer handed back leaves nothing to send.
  ASSERT_TRUE(out.Next(&data, &size));
  // The whole buffer is handed back, so ByteCount stays at 10 and the flush adds no part.
  out.BackUp(size);
  EXPECT_EQ(out.ByteCount(), 10);
  EXPECT_TRUE(out.Flush(true));
  EXPECT_EQ(link.sent.size(), 1u);
}

TEST(LinkOutputStream, TheDestructorSendsBufferedBytesAsTheFinalPart) {
  MemoryPartIO link;
  {
    LinkEndpointCopyOutputStream out(&link);
    void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(out.Next(&data, &size));
    static_cast<char*>(data)[0] = 'a';
    out.BackUp(size - 1);
  }
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].bytes, "a");
  EXPECT_FALSE(link.sent[0].more);

  // A stream without a link cannot flush.
  LinkEndpointCopyOutputStream orphan(nullptr);
  EXPECT_FALSE(orphan.Flush(true));
}

TEST(LinkInputStream, SkipAndBackUp) {
  MemoryPartIO link;
  link.QueueRaw(std::string(100, 'a'), true);
  link.QueueRaw(std::string(50, 'b'), false);
  LinkEndpointCopyInputStream in(&link);
  // Skip reads and drops whole parts. Skip(150) over parts of 100 and 50 bytes consumes both and
  // leaves the stream idle, skipped bytes are not added to ByteCount, and a negative count fails.
  EXPECT_TRUE(in.Skip(0));
  EXPECT_FALSE(in.Skip(-1));
  EXPECT_TRUE(in.Skip(150));
  EXPECT_EQ(in.ByteCount(), 0) << "skipped parts are not counted";
  EXPECT_TRUE(in.IsIdle());

  link.QueueRaw(std::string(100, 'a'), false);
  // The 100-byte part is read in full for a skip of 60, and that skip is reported as a failure.
  EXPECT_FALSE(in.Skip(60)) << "a part is consumed whole";

  link.QueueRaw(std::string(10, 'c'), true);
  const void* data = nullptr;
  int size = 0;
  ASSERT_TRUE(in.Next(&data, &size));
  EXPECT_FALSE(in.IsIdle());
  // BackUp on the input stream throws, and the stream is idle again afterwards.
  EXPECT_THROW(in.BackUp(1), std::exception);
  EXPECT_TRUE(in.IsIdle());
}

// A bad message of each kind, then a good one: the good one is always the
// next result, and the stream is idle after every receive.
TEST(LinkResync, TheMessageAfterABadOneIsReadInStep) {
  // The good message spans two parts, kPart bytes and 40 bytes, so getting back in step must also
  // handle a multipart message that follows.
  const wire::Message good = EnvelopeOfSize(kPart + 40, 'g');
  const std::string goodBytes = good.SerializeAsString();
  const std::string garbage(64, '\xff');
  // Three parts' worth of valid serialized bytes, cut up below to build truncated and corrupted
  // messages.
  const std::string big = EnvelopeOfSize(3 * kPart).SerializeAsString();

  struct Case {
    const char* name;
    std::vector<Part> parts;
  };
  // Each case is a run of parts that does not form a good message. Examples are a message ended
  // after two of its three parts, a part too long for the buffer, and empty first or final parts.
  std::vector<Case> cases = {
      {"garbage part", {{garbage, false}}},
      {"malformed first of two", {{garbage, true}, {std::string(100, 'z'), false}}},
      {"malformed first of three full parts", {{garbage + std::string(kPart - 64, 'q'), true},
                                                {std::string(kPart, 'q'), true},
                                                {std::string(10, 'q'), false}}},
      {"malformed final part", {{big.substr(0, kPart), true}, {garbage, false}}},
      {"truncated: the final part is missing", {{big.substr(0, kPart), true}, {big.substr(kPart, kPart), false}}},
      {"part longer than the buffer", {{std::string(200 * 1024, 'o'), false}}},
      {"oversized part inside a message", {{big.substr(0, kPart), true}, {std::string(kPart + 1, 'o'), true},
                                           {std::string(5, 'o'), false}}},
      {"empty final part", {{big.substr(0, kPart), true}, {std::string(), false}}},
      {"empty first part", {{std::string(), true}, {big.substr(0, 100), false}}},
      {"lone empty part", {{std::string(), false}}},
      {"valid bytes, required field missing", {{std::string("\x22\x02\x08\x01", 4), false}}},
  };
  // When enciphering is on, each non-empty part is enciphered with the process key first, as a tcp
  // peer would send it; the channel's link deciphers with the same key.
  for (bool enciphered : {false, true}) {
    BF_KEY key;
    DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (enciphered ? " (enciphered)" : ""));
      MemoryPartIO link;
      if (enciphered) link.key = &key;
      for (const Part& part : c.parts) {
        Part p = part;
        if (enciphered && !p.bytes.empty()) {
          uint8_t* b = reinterpret_cast<uint8_t*>(&p.bytes[0]);
          DataUtil::CipherInPlace(b, b, static_cast<int32_t>(p.bytes.size()), key, true);
        }
        link.incoming.push_back(p);
      }
      // The good message is queued behind the bad parts.
      link.QueueMessage(goodBytes);
      LinkChannel channel(&link);
      wire::Message received;
      int results = 0;
      // The bad message gives one result (or none when it is passed over).
      while (!link.incoming.empty() && results < 3) {
        received.Clear();
        bool ok = channel.Receive(received);
        ++results;
        if (ok && received.SerializeAsString() == goodBytes) break;
      }
      EXPECT_EQ(received.SerializeAsString(), goodBytes);
      EXPECT_LE(results, 2);
      EXPECT_TRUE(link.incoming.empty());
      // blockingReceivesOnEmpty counts receives that would have waited on an empty queue. Zero
      // shows the channel never read past a message's final part.
      EXPECT_EQ(link.blockingReceivesOnEmpty, 0) << "never waited for a part that was not coming";
    }
  }
}

TEST(LinkResync, AMessageBeyondTheCapIsRefusedAndDrained) {
  // A field that declares 70 MiB keeps the reader reading until the cap.
  const size_t declared = size_t{70} << 20;
  std::string head("\x08\x66\x7a", 3);
  size_t v = declared;
  // The length is appended as a base-128 varint: seven bits per byte, lowest bits first, with the
  // high bit set on every byte but the last.
  while (v >= 0x80) {
    head += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  head += static_cast<char>(v);
  std::string body = head + std::string(declared, 'm');

  MemoryPartIO link;
  // The body is cut into kPart pieces with more set on all but the last, as the framing would send
  // it.
  for (size_t offset = 0; offset < body.size(); offset += kPart) {
    size_t size = std::min(kPart, body.size() - offset);
    link.QueueRaw(body.substr(offset, size), offset + size < body.size());
  }
  // Frees the 70 MiB copy, since the queued parts hold their own bytes.
  body.clear();
  body.shrink_to_fit();
  const wire::Message good = EnvelopeOfSize(1000);
  link.QueueMessage(good.SerializeAsString());

  LinkChannel channel(&link);
  wire::Message received;
  EXPECT_FALSE(channel.Receive(received));
  // Only the good message's single part is left, so the refused message was drained to its final
  // part.
  EXPECT_EQ(link.incoming.size(), 1u) << "the rest of the long message was dropped";
  ASSERT_TRUE(channel.Receive(received));
  EXPECT_EQ(received.SerializeAsString(), good.SerializeAsString());
}

TEST(LinkChannelSend, FailuresAreReportedAndNothingIsSentTwice) {
  wire::Message incomplete;  // no type: a required field is missing
  incomplete.mutable_event()->set_type(wire::Event::Unhandled);
  MemoryPartIO link;
  {
    LinkChannel channel(&link);
    // Serialization fails before any part goes out, and Request fails without waiting for a reply.
    EXPECT_FALSE(channel.Send(incomplete));
    wire::Message reply;
    EXPECT_FALSE(channel.Request(incomplete, reply));
  }
  EXPECT_TRUE(link.sent.empty());

  MemoryPartIO closed;
  // Every send on a closed link fails, so nothing is recorded as sent.
  closed.closed = true;
  {
    LinkChannel channel(&closed);
    EXPECT_FALSE(channel.Send(EnvelopeOfSize(100)));
  }
  EXPECT_TRUE(closed.sent.empty());

  // The link fails after the first part of three: the send fails, and the
  // bytes already enciphered are never sent later.
  MemoryPartIO failing;
  // Only the first send succeeds; every later send fails.
  failing.sendsBeforeFailure = 1;
  {
    LinkChannel channel(&failing);
    EXPECT_FALSE(channel.Send(EnvelopeOfSize(2 * kPart + 3)));
    // Reset before the channel is destroyed, so any resend at teardown would succeed and show up.
    // A single recorded part proves nothing buffered was sent later.
    failing.sendsBeforeFailure = -1;
  }
  EXPECT_EQ(failing.sent.size(), 1u);

  // Only the final flush fails.
  MemoryPartIO lastFails;
  // A message of kPart+3 bytes is two parts. The first goes out and the final flush fails.
  lastFails.sendsBeforeFailure = 1;
  {
    LinkChannel channel(&lastFails);
    wire::Message reply;
    // A queued part that could serve as a reply. It must stay queued, because Request does not
    // wait for a reply after a failed send.
    lastFails.incoming.push_back({"unused", false});
    EXPECT_FALSE(channel.Request(EnvelopeOfSize(kPart + 3), reply));
    EXPECT_EQ(lastFails.incoming.size(), 1u) << "no reply is awaited after a failed send";
    lastFails.sendsBeforeFailure = -1;
  }
  EXPECT_EQ(lastFails.sent.size(), 1u);
}

TEST(LinkChannelReceive, ReplyAndPublishSocketsDoNotWaitForAFirstPart) {
  struct Case {
    LinkSocketType type;
    bool waits;
  };
  // With an empty queue, Receive fails on every type. Reply and publish links fail without a
  // blocking receive, while request, subscribe and pair links make exactly one blocking receive.
  for (Case c : {Case{LinkSocketReply, false}, Case{LinkSocketPublish, false}, Case{LinkSocketRequest, true},
                 Case{LinkSocketSubscribe, true}, Case{LinkSocketPair, true}}) {
    MemoryPartIO link;
    link.type = c.type;
    LinkChannel channel(&link);
    wire::Message received;
    EXPECT_FALSE(channel.Receive(received));
    EXPECT_EQ(link.blockingReceivesOnEmpty, c.waits ? 1 : 0) << c.type;
  }
}

// A socket whose receive throws, as the reader's own failures would.
class ThrowingPartIO : public MemoryPartIO {
 public:
  // Selects which exception Receive throws.
  bool throwNoInput = false;
  // Every receive throws, so the channel's stream fails on its first part.
  int32_t Receive(void*, int32_t, bool, bool&) override {
    if (throwNoInput) throw NoInputException();
    throw std::runtime_error("reader failure");
  }
};

TEST(LinkChannelReceive, ExceptionsFromTheStream) {
  ThrowingPartIO link;
  LinkChannel channel(&link);
  wire::Message received = EnvelopeOfSize(50);
  // An exception other than NoInputException is caught, and Receive succeeds with the message
  // cleared; the 50-byte envelope set beforehand is gone.
  EXPECT_TRUE(channel.Receive(received)) << "any other exception gives an empty message";
  EXPECT_FALSE(received.has_type());
  EXPECT_FALSE(received.has_event());
  link.throwNoInput = true;
  // NoInputException makes Receive fail instead.
  EXPECT_FALSE(channel.Receive(received));
}

}  // namespace
