// Arbitrary sequences of message parts through reassembly, deciphering and
// parsing, as the event and command links receive them. Each input is a list
// of part records; a valid sentinel message follows them. Checked: no part
// handed to the reader exceeds the part limit, every receive ends on a
// message boundary with the stream idle, and the sentinel always arrives
// intact.
//
// The streams run with a part limit of 64 bytes and a message limit of 512
// bytes instead of the link's 128 KiB and 64 MiB: the same code paths
// (continuation, parts longer than the buffer, messages over the limit and
// the draining of their rest) with a few hundred bytes per input, so the
// fuzzer runs at full speed.
//
// Input: byte 0 bit 0 enciphers the parts (as a tcp link does), bit 1 makes
// the socket a reply socket (the first part is not waited for). Then records,
// each a control byte c: bit 0 the more flag; bits 1-2 the kind: 0 a part of
// the next byte's length (at most 255, so it may exceed the part limit) taken
// from the input, 1 an empty part, 2 a part 1 to 32 bytes longer than the
// part limit, 3 a full part of the part limit repeating the next 16 input
// bytes. At most 48 parts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/stubs/logging.h>

#include "DataStructures/Vorn.pb.h"
#include "client/link/DataUtil.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkEndpointCopyInputStream.h"
#include "client/link/LinkKeySettings.h"
#include "tests/client/link/support/MemoryPartIO.h"

namespace {

namespace wire = ::Vorn::Message;

constexpr size_t kMaxParts = 48;
constexpr int32_t kPartLimit = 64;
constexpr int64_t kMessageLimit = 512;

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// Hands the reader's requests to the link stream, checking each part.
class CheckedInput : public google::protobuf::io::ZeroCopyInputStream {
 public:
  explicit CheckedInput(LinkEndpointCopyInputStream& in) : m_in(in) {}
  bool Next(const void** data, int* size) override {
    bool ok = m_in.Next(data, size);
    if (ok) FUZZ_CHECK(*size >= 1 && *size <= kPartLimit);
    return ok;
  }
  void BackUp(int count) override { m_in.BackUp(count); }
  bool Skip(int count) override { return m_in.Skip(count); }
  int64_t ByteCount() const override { return m_in.ByteCount(); }

 private:
  LinkEndpointCopyInputStream& m_in;
};

const BF_KEY& Schedule() {
  static const BF_KEY key = [] {
    BF_KEY k;
    DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, k);
    return k;
  }();
  return key;
}

const std::string& SentinelBytes() {
  static const std::string bytes = [] {
    wire::Message m;
    m.set_type(wire::Message::Event);
    m.mutable_event()->set_type(wire::Event::Log);
    m.mutable_event()->mutable_logmessage()->set_text("sentinel");
    return m.SerializeAsString();
  }();
  return bytes;
}

// A channel per socket type, kept for the whole run: its send buffer (one
// link part, 128 KiB) made and freed for every input costs more than the
// input itself. Every input ends with the sentinel, a whole final message,
// read last, so the next input starts on an idle channel and an idle peer.
struct ChannelPeer {
  explicit ChannelPeer(LinkSocketType type) {
    io.type = type;  // read by the channel's constructor
    channel = std::make_unique<LinkChannel>(&io, kPartLimit, kMessageLimit);
  }
  linktest::MemoryPartIO io;
  std::unique_ptr<LinkChannel> channel;
};

ChannelPeer& PeerFor(LinkSocketType type) {
  static ChannelPeer pair(LinkSocketPair);
  static ChannelPeer reply(LinkSocketReply);
  return type == LinkSocketReply ? reply : pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keep the protobuf runtime's parse-failure lines out of the output.
  static const bool ready = [] {
    google::protobuf::SetLogHandler(nullptr);
    FUZZ_CHECK(SentinelBytes().size() <= static_cast<size_t>(kPartLimit));
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  linktest::MemoryPartIO io;
  const bool enciphered = (data[0] & 1) != 0;
  if (data[0] & 2) io.type = LinkSocketReply;
  size_t at = 1;
  while (at < size && io.incoming.size() < kMaxParts) {
    const uint8_t c = data[at++];
    linktest::Part part;
    part.more = (c & 1) != 0;
    switch ((c >> 1) & 3) {
      case 0: {
        size_t length = at < size ? data[at++] : 0;
        length = std::min(length, size - at);
        part.bytes.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        break;
      }
      case 1:
        break;
      case 2:
        part.bytes.assign(static_cast<size_t>(kPartLimit) + 1 + (c >> 3), 'o');
        break;
      case 3: {
        std::string pattern(reinterpret_cast<const char*>(data + at), std::min<size_t>(16, size - at));
        at += pattern.size();
        if (pattern.empty()) pattern = "p";
        while (part.bytes.size() < static_cast<size_t>(kPartLimit)) part.bytes += pattern;
        part.bytes.resize(kPartLimit);
        break;
      }
    }
    io.incoming.push_back(std::move(part));
  }
  // The peer ends its last message before the sentinel.
  if (!io.incoming.empty()) io.incoming.back().more = false;
  if (enciphered) {
    for (linktest::Part& part : io.incoming) {
      if (part.bytes.empty()) continue;
      uint8_t* p = reinterpret_cast<uint8_t*>(&part.bytes[0]);
      DataUtil::CipherInPlace(p, p, static_cast<int32_t>(part.bytes.size()), Schedule(), true);
    }
    io.key = &Schedule();
  }
  io.QueueMessage(SentinelBytes());

  const std::deque<linktest::Part> script = io.incoming;

  // As LinkChannel::Receive does, with the stream in reach of the checks.
  {
    LinkEndpointCopyInputStream in(&io, kPartLimit, kMessageLimit);
    if (io.type == LinkSocketReply) in.SetBlockingFirstRead(false);
    CheckedInput checked(in);
    std::string last;
    const size_t budget = io.incoming.size() + 1;
    for (size_t i = 0; i < budget && !io.incoming.empty(); ++i) {
      wire::Message message;
      bool ok = false;
      try {
        // As ParseFromZeroCopyStream, without building the text of the
        // missing fields that it would log for most inputs.
        ok = message.ParsePartialFromZeroCopyStream(&checked) && message.IsInitialized();
      } catch (...) {
        ok = false;
      }
      in.FinishMessage();
      FUZZ_CHECK(in.IsIdle());
      FUZZ_CHECK(!io.LastMore() || io.incoming.empty());
      if (ok) last = message.SerializeAsString();
    }
    FUZZ_CHECK(io.incoming.empty());
    FUZZ_CHECK(last == SentinelBytes());
    FUZZ_CHECK(io.blockingReceivesOnEmpty == 0);
  }

  // The channel over the same parts delivers the sentinel last as well.
  {
    ChannelPeer& peer = PeerFor(io.type);
    peer.io.incoming = script;
    peer.io.key = io.key;
    std::string last;
    const size_t budget = peer.io.incoming.size() + 1;
    for (size_t i = 0; i < budget && !peer.io.incoming.empty(); ++i) {
      wire::Message message;
      if (peer.channel->Receive(message) && message.IsInitialized()) last = message.SerializeAsString();
    }
    FUZZ_CHECK(peer.io.incoming.empty());
    FUZZ_CHECK(last == SentinelBytes());
    FUZZ_CHECK(!peer.io.LastMore());
  }
  return 0;
}
