/*
 * The serialiser writes straight into the single buffer. Next marks all of the buffer used and
 * BackUp gives back the unused tail, so m_used counts the real bytes that Flush sends.
 */
#include "client/link/LinkEndpointCopyOutputStream.h"

#include "client/link/LinkTypes.h"

LinkEndpointCopyOutputStream::LinkEndpointCopyOutputStream(LinkPartIO* endpoint)
    : m_buffer(new uint8_t[kLinkPartSize]), m_endpoint(endpoint) {}

LinkEndpointCopyOutputStream::~LinkEndpointCopyOutputStream() {
  if (m_endpoint && m_used > 0) Flush(true);
}

bool LinkEndpointCopyOutputStream::Next(void** data, int* size) {
  if (m_used == kLinkPartSize) {
    // For a 300000-byte message, two full parts go out here with the more flag, and Flush(true)
    // sends the last 37856 bytes.
    if (!m_endpoint || m_endpoint->Send(m_buffer.get(), kLinkPartSize, true) <= 0) {
      m_used = 0;
      return false;
    }
    m_bytesSent += kLinkPartSize;
    m_used = 0;
  }
  *data = m_buffer.get() + m_used;
  *size = kLinkPartSize - m_used;
  // Claiming the whole remainder is what lets BackUp accept a tail only right after Next.
  m_used = kLinkPartSize;
  return true;
}

void LinkEndpointCopyOutputStream::BackUp(int count) {
  if (count >= 1 && count <= kLinkPartSize && m_used == kLinkPartSize) m_used = kLinkPartSize - count;
}

int64_t LinkEndpointCopyOutputStream::ByteCount() const {
  return static_cast<int64_t>(m_bytesSent) + m_used;
}

bool LinkEndpointCopyOutputStream::Flush(bool final) {
  if (!m_endpoint) return false;
  if (m_used == 0) return true;
  int32_t used = m_used;
  // Cleared before the send, so a failed send leaves nothing buffered for the destructor's flush
  // to send again.
  m_used = 0;
  if (m_endpoint->Send(m_buffer.get(), used, !final) <= 0) return false;
  m_bytesSent += static_cast<uint64_t>(used);
  return true;
}
