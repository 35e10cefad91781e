#ifndef CLIENT_LINK_ZMQHANDLES_H
#define CLIENT_LINK_ZMQHANDLES_H

#include <cstddef>

// Owners of the messaging library's two kinds of object. Each is move-only
// and releases its object when destroyed; neither is synchronised (the
// messaging library's sockets are not thread-safe, so whoever owns one
// serialises its use).

// A messaging context. Destroying or Terminate()-ing it blocks until every
// socket made in it is closed.
class ZmqContext {
 public:
  ZmqContext() = default;
  ZmqContext(const ZmqContext&) = delete;
  ZmqContext& operator=(const ZmqContext&) = delete;
  ZmqContext(ZmqContext&& other) noexcept;
  ZmqContext& operator=(ZmqContext&& other) noexcept;
  ~ZmqContext();

  // A new context with `ioThreads` I/O threads, or an empty owner on failure.
  static ZmqContext Create(int ioThreads);

  // Terminates the context (retrying when a signal interrupts the wait) and
  // leaves the owner empty.
  void Terminate();

  void* get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  explicit ZmqContext(void* handle) : m_handle(handle) {}
  void* m_handle = nullptr;
};

// A socket of a messaging context. The context must outlive it.
class ZmqSocket {
 public:
  ZmqSocket() = default;
  ZmqSocket(const ZmqSocket&) = delete;
  ZmqSocket& operator=(const ZmqSocket&) = delete;
  ZmqSocket(ZmqSocket&& other) noexcept;
  ZmqSocket& operator=(ZmqSocket&& other) noexcept;
  ~ZmqSocket();

  // A new socket of the messaging library's type `zmqType`, or an empty owner.
  static ZmqSocket Create(const ZmqContext& context, int zmqType);

  // Closes the socket. False (the owner keeps the handle) when the library
  // refuses; true, and empty, otherwise. An empty owner gives true.
  bool Close();

  // Integer socket option; false when the library refuses it.
  bool SetInt(int option, int value);
  bool SetBytes(int option, const void* data, std::size_t size);

  void* get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  explicit ZmqSocket(void* handle) : m_handle(handle) {}
  void* m_handle = nullptr;
};

#endif  // CLIENT_LINK_ZMQHANDLES_H
