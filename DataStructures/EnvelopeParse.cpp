#include "DataStructures/EnvelopeParse.h"

#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace Vorn {
namespace Message {

bool ParseEnvelope(const void* data, std::size_t size, Message& envelope) {
  envelope.Clear();
  if (size > static_cast<std::size_t>(kEnvelopeMaxSize)) return false;
  return envelope.ParseFromArray(data, static_cast<int>(size));
}

bool ParseEnvelope(const std::string& bytes, Message& envelope) {
  return ParseEnvelope(bytes.data(), bytes.size(), envelope);
}

bool ParseEnvelope(google::protobuf::io::ZeroCopyInputStream* input, Message& envelope) {
  envelope.Clear();
  if (!input) return false;
  // One byte past the limit is let through so that a longer input shows
  // itself: a parse that stopped exactly at the limit could otherwise pass
  // for a whole message.
  google::protobuf::io::LimitingInputStream limited(input, kEnvelopeMaxSize + 1);
  const bool parsed = envelope.ParseFromZeroCopyStream(&limited);
  return parsed && limited.ByteCount() <= kEnvelopeMaxSize;
}

}  // namespace Message
}  // namespace Vorn
