#ifndef CLIENT_LINK_LINKPARTIO_H
#define CLIENT_LINK_LINKPARTIO_H

#include <cstdint>

#include "client/link/LinkTypes.h"

// Sends and receives single message parts: what the link streams need from a
// socket. LinkEndpoint is the real one; tests and fuzzers script their own.
//
// Results follow LinkManager: a positive count of bytes, or 0 or less when
// nothing was sent or received.
class LinkPartIO {
 public:
  virtual ~LinkPartIO() = default;

  // Sends `length` bytes as one part, with the more flag when `more`. The
  // bytes may be enciphered in place: the caller's buffer is overwritten.
  virtual int32_t Send(void* data, int32_t length, bool more) = 0;

  // Receives one part into `buffer`. A result above `capacity` means the part
  // was longer than the buffer: it was consumed, but its bytes are not valid.
  // `more` becomes the part's more flag (after a failed receive, the flag of
  // the last part received). When `blocking`, waits until a part arrives or
  // the socket is closed.
  virtual int32_t Receive(void* buffer, int32_t capacity, bool blocking, bool& more) = 0;

  // The type of the underlying socket; false when it has none.
  virtual bool GetSocketType(LinkSocketType& type) = 0;
};

#endif  // CLIENT_LINK_LINKPARTIO_H
