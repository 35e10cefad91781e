/*
 * Hands out the parts of one message, one per Next. It tracks whether a message is in progress
 * (m_idle), whether its final part was already handed out (m_endPending), and the last more flag.
 * FinishMessage uses these to know whether parts of an abandoned message are still queued.
 */
#include "client/link/LinkEndpointCopyInputStream.h"

#include <algorithm>
#include <exception>

#include "client/link/LinkTypes.h"

LinkEndpointCopyInputStream::LinkEndpointCopyInputStream(LinkPartIO* endpoint, int32_t partLimit,
                                                         int64_t messageLimit)
    : m_partLimit(std::clamp<int32_t>(partLimit, 1, kLinkPartSize)),
      m_messageLimit(std::clamp<int64_t>(messageLimit, 1, kLinkMaxMessageSize)),
      m_buffer(new uint8_t[static_cast<size_t>(m_partLimit)]),
      m_endpoint(endpoint) {}

LinkEndpointCopyInputStream::~LinkEndpointCopyInputStream() = default;

void LinkEndpointCopyInputStream::Reset() {
  m_idle = true;
  m_endPending = false;
}

bool LinkEndpointCopyInputStream::Next(const void** data, int* size) {
  // The final part was handed out by the previous call, so this call reports the end without
  // receiving, and the next message's first part stays queued.
  if (!m_idle && m_endPending) {
    Reset();
    return false;
  }
  // Only a message's first part may skip waiting; once a message is underway its later parts are
  // always awaited.
  bool wait = m_blockingFirstRead || !m_idle;
  bool more = false;
  int32_t received = m_endpoint ? m_endpoint->Receive(m_buffer.get(), m_partLimit, wait, more) : 0;
  m_lastMore = more;
  m_endPending = !more;
  if (m_idle) m_messageBytes = 0;
  // With a limit of 100 and 60 bytes already handed out, a 50-byte part makes 110, which exceeds
  // the limit. The message then ends early, and m_lastMore still tells FinishMessage to drain.
  if (received <= 0 || received > m_partLimit || m_messageBytes + received > m_messageLimit) {
    Reset();
    return false;
  }
  m_messageBytes += received;
  m_bytesReceived += static_cast<uint64_t>(received);
  m_idle = false;
  *data = m_buffer.get();
  *size = received;
  return true;
}

void LinkEndpointCopyInputStream::BackUp(int) {
  Reset();
  throw std::exception();
}

bool LinkEndpointCopyInputStream::Skip(int count) {
  if (count < 0) return false;
  int64_t remaining = count;
  while (remaining > 0 && m_endpoint) {
    bool more = false;
    int32_t capacity = static_cast<int32_t>(std::min<int64_t>(remaining, m_partLimit));
    int32_t received = m_endpoint->Receive(m_buffer.get(), capacity, m_blockingFirstRead, more);
    if (received <= 0) break;
    remaining -= received;
  }
  return remaining == 0;
}

int64_t LinkEndpointCopyInputStream::ByteCount() const { return static_cast<int64_t>(m_bytesReceived); }

void LinkEndpointCopyInputStream::FinishMessage() {
  // In a message without its final part delivered, the parser stopped early;
  // idle, a refused part may still have had followers.
  bool drain = m_idle ? m_lastMore : !m_endPending;
  while (drain && m_endpoint) {
    bool more = false;
    // The parts of one message arrive together, so what is left of it is
    // already queued.
    int32_t received = m_endpoint->Receive(m_buffer.get(), m_partLimit, false, more);
    // An empty part still carries its more flag, so draining continues up to a part without it;
    // only a negative result stops it.
    if (received < 0) break;
    drain = more;
  }
  m_lastMore = false;
  Reset();
}
