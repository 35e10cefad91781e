#ifndef CLIENT_LINK_LINKENDPOINTCOPYOUTPUTSTREAM_H
#define CLIENT_LINK_LINKENDPOINTCOPYOUTPUTSTREAM_H

#include <cstdint>
#include <memory>

#include <google/protobuf/io/zero_copy_stream.h>

#include "client/link/LinkPartIO.h"

// Writes one message as parts of a link: the serialiser fills the stream's
// 128 KiB buffer, every full buffer goes out as a part with the more flag, and
// Flush(true) sends the rest as the final part. So a message of N bytes is
// ceil(N / 131072) parts, all but the last exactly 131072 bytes.
//
// A part that cannot be sent (the endpoint is closed) fails the call that sent
// it and drops the buffered bytes: they were enciphered in place already and
// must never go out a second time.
//
// Not synchronised: one thread at a time. The buffer is allocated once, at
// construction; no allocation per part.
class LinkEndpointCopyOutputStream : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  // `endpoint` is not owned and may be null (every send then fails).
  explicit LinkEndpointCopyOutputStream(LinkPartIO* endpoint);
  LinkEndpointCopyOutputStream(const LinkEndpointCopyOutputStream&) = delete;
  LinkEndpointCopyOutputStream& operator=(const LinkEndpointCopyOutputStream&) = delete;

  // Sends buffered bytes, if any, as a final part.
  ~LinkEndpointCopyOutputStream() override;

  // Hands out the rest of the buffer; when the buffer is full, first sends it
  // as a part with the more flag. False when that send fails.
  bool Next(void** data, int* size) override;

  // Returns the unused tail (1 to 131072 bytes) of the last buffer handed
  // out; any other call changes nothing.
  void BackUp(int count) override;

  // Bytes sent plus bytes buffered.
  int64_t ByteCount() const override;

  // Sends the buffered bytes as one part, with the more flag unless `final`.
  // True when they went out or nothing was buffered; false without an
  // endpoint or when the send failed (the bytes are dropped).
  bool Flush(bool final);

 private:
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_bytesSent = 0;
  LinkPartIO* const m_endpoint;
  int32_t m_used = 0;  // buffer bytes counted as written, 0 to 131072
};

#endif  // CLIENT_LINK_LINKENDPOINTCOPYOUTPUTSTREAM_H
