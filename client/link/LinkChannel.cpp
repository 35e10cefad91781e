/*
 * Joins one endpoint to a pair of protobuf streams. Send serialises a message into the output
 * stream and flushes it as the final part. Receive parses one envelope from the input stream and
 * then always lets that stream discard whatever the parser left. Request chains the two.
 */
#include "client/link/LinkChannel.h"

#include "DataStructures/EnvelopeParse.h"
#include "DataStructures/Vorn.pb.h"
#include "client/link/LinkTypes.h"

namespace wire = ::Vorn::Message;

static_assert(kLinkMaxMessageSize == wire::kEnvelopeMaxSize, "the link carries the envelopes the parser takes");

LinkChannel::LinkChannel(LinkPartIO* endpoint, int32_t receivePartLimit, int64_t receiveMessageLimit)
    : m_input(new LinkEndpointCopyInputStream(endpoint, receivePartLimit, receiveMessageLimit)),
      m_output(new LinkEndpointCopyOutputStream(endpoint)) {
  LinkSocketType type;
  // GetSocketType fails on a closed or null endpoint, so the first read then keeps waiting.
  if (endpoint && endpoint->GetSocketType(type) && (type == LinkSocketReply || type == LinkSocketPublish)) {
    m_input->SetBlockingFirstRead(false);
  }
}

LinkChannel::~LinkChannel() = default;

bool LinkChannel::Send(const wire::Message& message) {
  if (!m_output) return false;
  // The serialiser does not check required fields in release builds; a
  // message the peer cannot parse is never sent.
  if (!message.IsInitialized()) return false;
  bool serialised = message.SerializeToZeroCopyStream(m_output.get());
  // Flush runs even when serialising failed, so no bytes stay buffered into the next Send; the
  // result needs both to succeed.
  bool flushed = m_output->Flush(true);
  return serialised && flushed;
}

bool LinkChannel::Receive(wire::Message& message) {
  if (!m_input) return false;
  bool result = false;
  try {
    result = wire::ParseEnvelope(m_input.get(), message);
  } catch (const NoInputException&) {
    result = false;
  } catch (...) {
    message.CopyFrom(wire::Message());
    result = true;
  }
  // Runs on every path, thrown ones included, so a half-read message never becomes the start of
  // the next Receive.
  m_input->FinishMessage();
  return result;
}

bool LinkChannel::Request(const wire::Message& request, wire::Message& reply) {
  if (!m_output) return false;
  if (!Send(request)) return false;
  return Receive(reply);
}
