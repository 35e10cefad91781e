#include "client/link/ZmqHandles.h"

#include <cerrno>
#include <utility>

#include <zmq.h>

ZmqContext::ZmqContext(ZmqContext&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

ZmqContext& ZmqContext::operator=(ZmqContext&& other) noexcept {
  if (this != &other) {
    Terminate();
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

ZmqContext::~ZmqContext() { Terminate(); }

ZmqContext ZmqContext::Create(int ioThreads) {
  void* handle = zmq_ctx_new();
  if (!handle) return ZmqContext();
  // Must precede the first socket to take effect.
  if (zmq_ctx_set(handle, ZMQ_IO_THREADS, ioThreads) != 0) {
    zmq_ctx_term(handle);
    return ZmqContext();
  }
  return ZmqContext(handle);
}

void ZmqContext::Terminate() {
  if (!m_handle) return;
  while (zmq_ctx_term(m_handle) != 0 && errno == EINTR) {
  }
  m_handle = nullptr;
}

ZmqSocket::ZmqSocket(ZmqSocket&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

ZmqSocket& ZmqSocket::operator=(ZmqSocket&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

ZmqSocket::~ZmqSocket() { Close(); }

ZmqSocket ZmqSocket::Create(const ZmqContext& context, int zmqType) {
  if (!context) return ZmqSocket();
  return ZmqSocket(zmq_socket(context.get(), zmqType));
}

bool ZmqSocket::Close() {
  if (!m_handle) return true;
  if (zmq_close(m_handle) != 0) return false;
  m_handle = nullptr;
  return true;
}

bool ZmqSocket::SetInt(int option, int value) {
  return m_handle && zmq_setsockopt(m_handle, option, &value, sizeof value) == 0;
}

bool ZmqSocket::SetBytes(int option, const void* data, std::size_t size) {
  return m_handle && zmq_setsockopt(m_handle, option, data, size) == 0;
}

#if defined(__SANITIZE_THREAD__)
// Thread-sanitizer builds: the messaging library hands message data between
// its I/O thread and the caller's through its own lock-free queues, compiled
// without the sanitizer, so every part copied in or out would be reported as
// a race. Weak, so that a program with suppressions of its own keeps them
// (and adds this line to them when it uses the message link).
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n";
}
#endif
