#ifndef DATASTRUCTURES_ENVELOPEPARSE_H
#define DATASTRUCTURES_ENVELOPEPARSE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "DataStructures/Vorn.pb.h"

namespace google {
namespace protobuf {
namespace io {
class ZeroCopyInputStream;
}  // namespace io
}  // namespace protobuf
}  // namespace google

namespace Vorn {
namespace Message {

// The largest envelope the system reads: 64 MiB. The runtime's own default
// would take up to 2 GiB.
constexpr int64_t kEnvelopeMaxSize = int64_t{64} << 20;

// Every envelope the system receives is read through one of these, so that
// the size limit holds wherever bytes turn into a message. Each clears
// `envelope` first and gives false when the input is larger than
// kEnvelopeMaxSize, is not a valid encoding, or lacks a required field; what
// `envelope` then holds is unspecified. Nothing is thrown by the functions
// themselves; a stream's own exceptions pass through. No state: any thread,
// concurrently on different arguments.
bool ParseEnvelope(const void* data, std::size_t size, Message& envelope);
bool ParseEnvelope(const std::string& bytes, Message& envelope);
// Reads `input` to its end (at most kEnvelopeMaxSize bytes of it).
bool ParseEnvelope(google::protobuf::io::ZeroCopyInputStream* input, Message& envelope);

}  // namespace Message
}  // namespace Vorn

#endif  // DATASTRUCTURES_ENVELOPEPARSE_H
