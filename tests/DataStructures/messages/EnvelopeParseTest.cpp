// The envelope size limit holds wherever bytes are parsed directly, not only
// on the link: from memory and from a stream, at the limit and one byte past
// it, also where the limit falls between two fields.
#include <string>

#include <gtest/gtest.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>

#include "DataStructures/EnvelopeParse.h"

namespace {

namespace wire = ::Vorn::Message;

// A log event whose encoding is exactly `size` bytes.
std::string LogEventOfSize(size_t size) {
  wire::Message m;
  m.set_type(wire::Message::Event);
  m.mutable_event()->set_type(wire::Event::Log);
  m.mutable_event()->mutable_logmessage()->set_text(std::string(size, 'x'));
  const size_t overhead = m.ByteSizeLong() - size;
  m.mutable_event()->mutable_logmessage()->set_text(std::string(size - overhead, 'x'));
  std::string bytes = m.SerializeAsString();
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

bool FromStream(const std::string& bytes, wire::Message& out, int block = 1 << 17) {
  google::protobuf::io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), block);
  return wire::ParseEnvelope(&input, out);
}

TEST(EnvelopeParse, TheLimitHoldsForMemoryAndStreams) {
  google::protobuf::SetLogHandler(nullptr);
  const size_t limit = static_cast<size_t>(wire::kEnvelopeMaxSize);
  std::string bytes = LogEventOfSize(limit);
  wire::Message read;
  EXPECT_TRUE(wire::ParseEnvelope(bytes, read)) << "an envelope of the limit itself";
  EXPECT_TRUE(FromStream(bytes, read));
  EXPECT_EQ(read.ByteSizeLong(), limit);

  // Two bytes more: a whole unknown field after the limit. The runtime on its
  // own takes it; the envelope reader does not, from memory or from a stream
  // whose blocks end exactly at the limit.
  bytes += std::string("\x78\x01", 2);
  ASSERT_TRUE(read.ParseFromString(bytes)) << "the runtime's default limit is far larger";
  EXPECT_FALSE(wire::ParseEnvelope(bytes, read));
  EXPECT_FALSE(wire::ParseEnvelope(bytes.data(), bytes.size(), read));
  EXPECT_FALSE(FromStream(bytes, read));
  EXPECT_FALSE(FromStream(bytes, read, 1 << 20));

  // One byte past the limit inside a field.
  std::string over = LogEventOfSize(limit + 1);
  EXPECT_FALSE(wire::ParseEnvelope(over, read));
  EXPECT_FALSE(FromStream(over, read));
}

TEST(EnvelopeParse, SmallEnvelopesAndBadInput) {
  google::protobuf::SetLogHandler(nullptr);
  wire::Message m;
  m.set_type(wire::Message::Request);
  m.mutable_request()->set_type(wire::Request::KeepAlive);
  m.mutable_request()->set_sessionid(7);
  const std::string bytes = m.SerializeAsString();
  wire::Message read;
  read.set_type(wire::Message::Event);
  read.mutable_event()->set_type(wire::Event::Log);
  ASSERT_TRUE(wire::ParseEnvelope(bytes, read));
  EXPECT_EQ(read.SerializeAsString(), bytes) << "what the target held before is cleared";
  ASSERT_TRUE(FromStream(bytes, read, 3));
  EXPECT_EQ(read.SerializeAsString(), bytes);

  EXPECT_FALSE(wire::ParseEnvelope(std::string("\xff\xff", 2), read)) << "not an encoding";
  EXPECT_FALSE(wire::ParseEnvelope(std::string(), read)) << "the type is required";
  EXPECT_FALSE(FromStream(bytes.substr(0, bytes.size() - 1), read)) << "cut short";
  EXPECT_FALSE(wire::ParseEnvelope(static_cast<google::protobuf::io::ZeroCopyInputStream*>(nullptr), read));
}

}  // namespace
