#ifndef CLIENT_LINK_LINKCHANNEL_H
#define CLIENT_LINK_LINKCHANNEL_H

#include <memory>

#include "client/link/LinkEndpointCopyInputStream.h"
#include "client/link/LinkEndpointCopyOutputStream.h"
#include "client/link/LinkPartIO.h"

namespace Vorn {
namespace Message {
class Message;
}
}  // namespace Vorn

// Thrown by nothing in this library; LinkChannel::Receive reports it as false.
class NoInputException {};

// Sends, receives and requests whole envelopes over one endpoint, one
// envelope per multipart message (see the two streams for the framing).
//
// Not synchronised: one thread at a time per channel (the session holds its
// request lock or receive lock around every call). Closing the endpoint from
// another thread ends a blocked call.
class LinkChannel {
 public:
  // `endpoint` is not owned and must outlive the channel. On reply and
  // publish sockets a receive does not wait for a message to arrive. The
  // receive limits are those of LinkEndpointCopyInputStream (the link's by
  // default).
  explicit LinkChannel(LinkPartIO* endpoint, int32_t receivePartLimit = kLinkPartSize,
                       int64_t receiveMessageLimit = kLinkMaxMessageSize);
  LinkChannel(const LinkChannel&) = delete;
  LinkChannel& operator=(const LinkChannel&) = delete;

  // Sends nothing: every message is flushed whole by Send.
  ~LinkChannel();

  // Sends `message`. False, with nothing sent, when it lacks a required field;
  // false when a part could not be sent (the endpoint is closed). Waits while
  // the link does not take the parts.
  bool Send(const Vorn::Message::Message& message);

  // Receives the next whole message into `message`, waiting for it unless the
  // socket is a reply or publish socket. False when nothing arrived (closed),
  // or when it cannot be parsed or lacks a required field (`message` is then
  // unspecified); in every case the rest of that message is discarded, so the
  // next call reads the next message. True with an empty message when the
  // reader threw.
  bool Receive(Vorn::Message::Message& message);

  // Send, then Receive of the reply. False at once when the send fails. No
  // time-out: returns when the reply arrived or the endpoint was closed.
  bool Request(const Vorn::Message::Message& request, Vorn::Message::Message& reply);

 private:
  // Destroyed in reverse order: the output stream first.
  std::unique_ptr<LinkEndpointCopyInputStream> m_input;
  std::unique_ptr<LinkEndpointCopyOutputStream> m_output;
};

#endif  // CLIENT_LINK_LINKCHANNEL_H
