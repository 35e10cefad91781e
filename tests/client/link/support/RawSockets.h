#ifndef TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
#define TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H

// Peers made directly with the messaging library, in a context of their own,
// for tests of the link layer: they bind on 127.0.0.1 to a free port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include <zmq.h>

#include "client/link/ZmqHandles.h"

namespace linktest {

// Binds `socket` to a free port of 127.0.0.1; gives the port or 0.
inline int BindAnyPort(ZmqSocket& socket) {
  if (zmq_bind(socket.get(), "tcp://127.0.0.1:*") != 0) return 0;
  char address[256] = {};
  size_t size = sizeof address;
  zmq_getsockopt(socket.get(), ZMQ_LAST_ENDPOINT, address, &size);
  std::string text(address);
  int port = 0;
  std::from_chars(text.c_str() + text.rfind(':') + 1, text.c_str() + text.size(), port);
  return port;
}

// A raw socket of `type`, linger 0, receive time-out `timeoutMs`.
inline ZmqSocket RawSocket(const ZmqContext& context, int type, int timeoutMs = 5000) {
  ZmqSocket socket = ZmqSocket::Create(context, type);
  socket.SetInt(ZMQ_LINGER, 0);
  socket.SetInt(ZMQ_RCVTIMEO, timeoutMs);
  socket.SetInt(ZMQ_SNDTIMEO, timeoutMs);
  return socket;
}

// Waits on an XPUB socket (verbose) until a subscriber has subscribed. The
// time-out only turns a hang into a failure.
inline bool WaitForSubscription(ZmqSocket& xpub, int timeoutMs = 60000) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    char notice[64];
    int got = zmq_recv(xpub.get(), notice, sizeof notice, ZMQ_DONTWAIT);
    if (got >= 1 && notice[0] == 1) return true;
    if (got >= 0) continue;  // an unsubscription or another notice
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    zmq_pollitem_t item = {xpub.get(), 0, ZMQ_POLLIN, 0};
    zmq_poll(&item, 1, static_cast<long>(left));
  }
}

// A free port of 127.0.0.1, from the kernel, for a peer that must be given
// a port number before it binds. The port is bound by a plain socket that is
// closed before this returns (a messaging socket would release it only later,
// on its own thread). Whoever binds it next must check that the bind held
// (PortHeld): another program may take the port meanwhile. 0 on failure.
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// True when a socket is bound to 127.0.0.1:`port` (a plain bind there is
// refused as in use).
inline bool PortHeld(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool refused = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  close(fd);
  return refused;
}

// A port no one listens on (bound once, then released).
inline int UnusedPort(const ZmqContext& context) {
  ZmqSocket probe = RawSocket(context, ZMQ_PULL);
  return BindAnyPort(probe);
}

}  // namespace linktest

#endif  // TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
