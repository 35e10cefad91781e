/*
 * Each call reads the slot index atomically and hands it to the manager, which does the socket
 * work and locking.
 */
#include "client/link/LinkEndpoint.h"

#include "client/link/LinkManager.h"

LinkEndpoint::LinkEndpoint() = default;

LinkEndpoint::~LinkEndpoint() { Close(); }

int32_t LinkEndpoint::Send(void* data, int32_t length, bool more) {
  if (!m_manager) return 0;
  return m_manager->Send(m_slot.load(), data, length, more);
}

int32_t LinkEndpoint::Receive(void* buffer, int32_t capacity, bool blocking, bool& more) {
  if (!m_manager) return 0;
  return m_manager->Receive(m_slot.load(), buffer, capacity, blocking, more);
}

bool LinkEndpoint::GetSocketType(LinkSocketType& type) {
  if (!m_manager) return false;
  return m_manager->GetSlotType(m_slot.load(), type);
}

bool LinkEndpoint::Close() {
  // The exchange lets only one of concurrent Close calls, the destructor included, see the open
  // index and close it. The others read -1 and return false.
  int32_t slot = m_slot.exchange(-1);
  if (slot < 0 || !m_manager) return false;
  return m_manager->CloseSlot(slot);
}
