#ifndef CLIENT_LINK_LINKENDPOINTCOPYINPUTSTREAM_H
#define CLIENT_LINK_LINKENDPOINTCOPYINPUTSTREAM_H

#include <cstdint>
#include <memory>

#include <google/protobuf/io/zero_copy_stream.h>

#include "client/link/LinkPartIO.h"
#include "client/link/LinkTypes.h"

// Reads one message from the parts of a link: Next hands out each part whole
// (deciphered by the endpoint) up to and including the first part without the
// more flag, then gives false once, which ends the message for the parser.
// So one parse consumes exactly one multipart message.
//
// States: idle (between messages) -> in a message -> end pending (the part
// handed out last was the final one) -> idle. A receive that gives nothing,
// a part longer than the part limit (the link's part size, 131072 bytes) and
// a message growing beyond the message limit (64 MiB) end the message early
// (Next gives false) and return the stream to idle.
//
// After each parse the owner calls FinishMessage, which discards what is left
// of a message the parser gave up on, so the next parse starts at the next
// message whatever the last one held.
//
// Not synchronised: one thread at a time. The buffer is allocated once, at
// construction; no allocation per part.
class LinkEndpointCopyInputStream : public google::protobuf::io::ZeroCopyInputStream {
 public:
  // `endpoint` is not owned and may be null (nothing is ever received).
  // The limits default to the link's; smaller ones (clamped to at least 1 and
  // at most the link's) let tests and fuzzers reach the paths of long parts
  // and long messages with little data. The buffer holds one part of
  // `partLimit` bytes.
  explicit LinkEndpointCopyInputStream(LinkPartIO* endpoint, int32_t partLimit = kLinkPartSize,
                                       int64_t messageLimit = kLinkMaxMessageSize);
  LinkEndpointCopyInputStream(const LinkEndpointCopyInputStream&) = delete;
  LinkEndpointCopyInputStream& operator=(const LinkEndpointCopyInputStream&) = delete;
  ~LinkEndpointCopyInputStream() override;

  // The next part of the message, or false at its end (see above). Waits for
  // a part inside a message, and for the first one unless blocking first read
  // was switched off.
  bool Next(const void** data, int* size) override;

  // Not supported: returns the stream to idle and throws std::exception.
  void BackUp(int count) override;

  // Receives and drops whole parts until `count` bytes are consumed; true only
  // when exactly `count` were. Leaves the message state alone.
  bool Skip(int count) override;

  // Total length of the parts handed out by Next.
  int64_t ByteCount() const override;

  // Off: the first part of a message is received without waiting, so a
  // receive with nothing queued ends at once.
  void SetBlockingFirstRead(bool blocking) { m_blockingFirstRead = blocking; }

  // Ends the message in progress: when the parser stopped before its final
  // part, or a part was refused with the more flag, the rest of that message
  // is received without waiting and dropped. Then idle.
  void FinishMessage();

  bool IsIdle() const { return m_idle; }

 private:
  void Reset();

  const int32_t m_partLimit;
  const int64_t m_messageLimit;
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_bytesReceived = 0;
  LinkPartIO* const m_endpoint;
  bool m_idle = true;
  bool m_endPending = false;
  bool m_blockingFirstRead = true;
  bool m_lastMore = false;       // more flag of the last part received, refused ones included
  int64_t m_messageBytes = 0;    // bytes handed out for the message in progress
};

#endif  // CLIENT_LINK_LINKENDPOINTCOPYINPUTSTREAM_H
