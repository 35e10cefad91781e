#include "client/link/LinkManager.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <openssl/crypto.h>
#include <zmq.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkKeySettings.h"

namespace {

// LinkSocketType -> the messaging library's socket type. The two numberings
// differ; never cast one into the other.
constexpr int kZmqSocketType[] = {
    ZMQ_PUB,     // LinkSocketPublish
    ZMQ_SUB,     // LinkSocketSubscribe
    ZMQ_PAIR,    // LinkSocketPair
    ZMQ_PUSH,    // LinkSocketPush
    ZMQ_PULL,    // LinkSocketPull
    ZMQ_REQ,     // LinkSocketRequest
    ZMQ_REP,     // LinkSocketReply
    ZMQ_DEALER,  // LinkSocketRawRequest
    ZMQ_ROUTER,  // LinkSocketRawReply
};
constexpr int32_t kSocketTypeCount = static_cast<int32_t>(sizeof kZmqSocketType / sizeof kZmqSocketType[0]);

constexpr int kSocketTimeoutMs = 50;
constexpr int kSendHighWaterMark = 5000;

// Pace for retrying a call that failed at once (anything but a time-out), so
// that a retry loop never spins.
void PauseBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(kSocketTimeoutMs)); }

std::string Decimal(int32_t value) {
  char text[16];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

bool ReadMore(void* socket) {
  int more = 0;
  size_t size = sizeof more;
  return zmq_getsockopt(socket, ZMQ_RCVMORE, &more, &size) == 0 && more != 0;
}

}  // namespace

LinkManager::LinkManager() : ContextMember(nullptr) {
  DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, m_keySchedule);
  Init();
}

LinkManager::~LinkManager() {
  CloseAll();
  OPENSSL_cleanse(&m_keySchedule, sizeof m_keySchedule);
}

bool LinkManager::Init() {
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  return InitLocked();
}

bool LinkManager::InitLocked() {
  if (m_context) return true;
  m_context = ZmqContext::Create(1);
  if (!m_context) return false;
  m_nextAutomaticPort = 51000;
  m_cipherEnabled = true;
  return true;
}

bool LinkManager::RegisterEndpoint(const std::string& name, LinkEndpointKind kind, LinkTransport transport,
                                   int32_t port, const std::string& host) {
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  if (m_endpoints.count(name)) return true;
  EndpointInfo info;
  info.kind = kind;
  info.transport = transport;
  info.port = port;
  if (transport == LinkTransportTcp && port < 0) info.port = m_nextAutomaticPort++;
  if (transport == LinkTransportInProcess) {
    info.bindAddress = "inproc://" + name;
    info.connectAddress = info.bindAddress;
  } else if (transport == LinkTransportTcp) {
    info.bindAddress = "tcp://*:" + Decimal(info.port);
    info.connectAddress = "tcp://" + (host.empty() ? std::string("localhost") : host) + ":" + Decimal(info.port);
  }
  m_endpoints.emplace(name, std::move(info));
  return true;
}

std::unique_ptr<LinkEndpoint> LinkManager::OpenEndpoint(const std::string& name, LinkSocketType type) {
  // The endpoint finds its manager through the runtime, whose locks are kept
  // out of the endpoint mutex: it is made first, still closed.
  std::unique_ptr<LinkEndpoint> endpoint;
  try {
    endpoint.reset(new LinkEndpoint());
  } catch (...) {
    return nullptr;
  }
  if (endpoint->GetManager() != this) return nullptr;

  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  auto found = m_endpoints.find(name);
  if (found == m_endpoints.end()) return nullptr;
  EndpointInfo& info = found->second;

  int32_t index = 0;
  while (index < kSlotCount && IsOpen(m_slots[index])) ++index;
  if (index == kSlotCount) return nullptr;
  if (!OpenSlot(index, type)) return nullptr;

  bool bind = false;
  bool connect = false;
  switch (info.kind) {
    case LinkKindPair:
      bind = info.openCount == 0;
      connect = !bind;
      break;
    case LinkKindPublishSubscribe:
      bind = type == LinkSocketPublish;
      connect = type == LinkSocketSubscribe;
      break;
    case LinkKindPipeline:
      bind = type == LinkSocketPull;
      connect = type == LinkSocketPush;
      break;
    case LinkKindRequestReply:
      bind = type == LinkSocketReply || type == LinkSocketRawReply;
      connect = type == LinkSocketRequest || type == LinkSocketRawRequest;
      break;
    default:
      break;
  }
  // A failed bind or connect is not detected: such a socket carries nothing.
  if (bind) BindSlot(index, info.bindAddress);
  if (connect) ConnectSlot(index, info.connectAddress);
  if (bind || connect) ++info.openCount;

  Slot& slot = m_slots[index];
  slot.socket.SetInt(ZMQ_RCVTIMEO, kSocketTimeoutMs);
  slot.socket.SetInt(ZMQ_SNDTIMEO, kSocketTimeoutMs);
  uint8_t flags = kOpen;
  if (m_cipherEnabled && info.transport == LinkTransportTcp) flags |= kEnciphered;
  slot.flags.store(flags);
  endpoint->m_slot.store(index);
  return endpoint;
}

bool LinkManager::OpenSlot(int32_t index, LinkSocketType type) {
  if (type < 0 || type >= kSocketTypeCount) return false;
  ZmqSocket socket = ZmqSocket::Create(m_context, kZmqSocketType[type]);
  if (!socket) return false;
  if (type == LinkSocketSubscribe) socket.SetBytes(ZMQ_SUBSCRIBE, "", 0);
  socket.SetInt(ZMQ_LINGER, 0);
  socket.SetInt(ZMQ_SNDHWM, kSendHighWaterMark);
  Slot& slot = m_slots[index];
  slot.socket = std::move(socket);
  slot.type = type;
  slot.inMessage = false;
  return true;
}

bool LinkManager::BindSlot(int32_t index, const std::string& address) {
  return zmq_bind(m_slots[index].socket.get(), address.c_str()) != -1;
}

bool LinkManager::ConnectSlot(int32_t index, const std::string& address) {
  return zmq_connect(m_slots[index].socket.get(), address.c_str()) != -1;
}

boost::unique_lock<boost::mutex> LinkManager::LockOpenSlot(Slot& slot, boost::mutex& slotMutex, bool& enciphered) {
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  if (!IsOpen(slot)) return boost::unique_lock<boost::mutex>();
  boost::unique_lock<boost::mutex> lock(slotMutex);
  enciphered = (slot.flags.load() & kEnciphered) != 0;
  return lock;
}

int32_t LinkManager::Send(int32_t index, void* data, int32_t length, bool more) {
  if (!ValidSlot(index) || !data || length < 1) return 0;
  Slot& slot = m_slots[index];
  bool enciphered = false;
  const boost::unique_lock<boost::mutex> sendLock = LockOpenSlot(slot, slot.sendMutex, enciphered);
  if (!sendLock.owns_lock()) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(data);
  if (enciphered) DataUtil::CipherInPlace(bytes, bytes, length, m_keySchedule, true);
  int result = -1;
  for (;;) {
    result = zmq_send(slot.socket.get(), bytes, static_cast<size_t>(length), more ? ZMQ_SNDMORE : 0);
    if (result > 0 || !IsOpen(slot)) break;
    // An out-of-turn send on a request socket fails at once and is retried
    // until the slot closes; only a time-out waits by itself.
    if (zmq_errno() != EAGAIN) PauseBeforeRetry();
  }
  return result;
}

int32_t LinkManager::Receive(int32_t index, void* buffer, int32_t capacity, bool blocking, bool& more) {
  if (!ValidSlot(index) || !buffer || capacity < 1) return 0;
  Slot& slot = m_slots[index];
  bool enciphered = false;
  const boost::unique_lock<boost::mutex> receiveLock = LockOpenSlot(slot, slot.receiveMutex, enciphered);
  if (!receiveLock.owns_lock()) return 0;
  void* socket = slot.socket.get();
  int result = -1;
  for (;;) {
    result = zmq_recv(socket, buffer, static_cast<size_t>(capacity), blocking ? 0 : ZMQ_DONTWAIT);
    int error = result < 0 ? zmq_errno() : 0;
    bool partMore = ReadMore(socket);
    if (result >= 0) {
      bool inMessage = slot.inMessage;
      slot.inMessage = partMore;
      if (result > 0 || !blocking) break;
      // An empty part inside a multipart message ends the call, so that the
      // caller sees the message end where the peer ended it; an empty part
      // that is a whole message carries nothing and is passed over.
      if (inMessage || partMore) break;
      continue;
    }
    if (!blocking || !IsOpen(slot)) break;
    if (error != EAGAIN) PauseBeforeRetry();
  }
  more = ReadMore(socket);
  if (result > 0 && result <= capacity && enciphered) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    DataUtil::CipherInPlace(bytes, bytes, result, m_keySchedule, false);
  }
  return result;
}

bool LinkManager::GetSlotType(int32_t index, LinkSocketType& type) {
  if (!ValidSlot(index)) return false;
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  const Slot& slot = m_slots[index];
  if (!IsOpen(slot)) return false;
  type = slot.type;
  return true;
}

bool LinkManager::CloseSlot(int32_t index) {
  if (!ValidSlot(index)) return false;
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  return CloseSlotLocked(index);
}

bool LinkManager::CloseSlotLocked(int32_t index) {
  Slot& slot = m_slots[index];
  if (!IsOpen(slot)) return false;
  // Clearing the open bit first ends a send or receive loop on another thread
  // after its current attempt; the slot mutexes then wait for it.
  slot.flags.fetch_and(static_cast<uint8_t>(~kOpen));
  boost::lock_guard<boost::mutex> receiveGuard(slot.receiveMutex);
  boost::lock_guard<boost::mutex> sendGuard(slot.sendMutex);
  // Whatever the socket type; refused by all but subscribe sockets.
  zmq_setsockopt(slot.socket.get(), ZMQ_UNSUBSCRIBE, "", 0);
  if (!slot.socket.Close()) return false;
  slot.flags.store(0);
  slot.inMessage = false;
  return true;
}

void LinkManager::CloseAll() {
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  // Under one hold of the endpoint mutex, so that no socket is opened between
  // the closes and the termination (which waits for every socket).
  for (int32_t index = 0; index < kSlotCount; ++index) CloseSlotLocked(index);
  m_endpoints.clear();
  m_context.Terminate();
}

bool LinkManager::SetSlotIdentity(int32_t index, const std::string& identity) {
  if (!ValidSlot(index)) return false;
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  Slot& slot = m_slots[index];
  if (!IsOpen(slot)) return false;
  boost::lock_guard<boost::mutex> receiveGuard(slot.receiveMutex);
  boost::lock_guard<boost::mutex> sendGuard(slot.sendMutex);
  return slot.socket.SetBytes(ZMQ_ROUTING_ID, identity.data(), identity.size());
}

bool LinkManager::GetEndpointInfo(const std::string& name, EndpointInfo& info) const {
  boost::lock_guard<boost::mutex> guard(m_endpointMutex);
  auto found = m_endpoints.find(name);
  if (found == m_endpoints.end()) return false;
  info = found->second;
  return true;
}
