#ifndef TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
#define TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H

// Peers made directly with the messaging library, in a context of their own,
// for tests of the link layer: they bind on 127.0.0.1 to a free port.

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

// A free port of 127.0.0.1, from the kernel (bound once, then released), for
// a peer that must be given a port number before it binds. Whoever binds it
// next must check that the bind held (see PortHeld).
inline int FreePort(const ZmqContext& context);

// True when something listens on 127.0.0.1:`port` (a bind there is refused).
inline bool PortHeld(const ZmqContext& context, int port);

// A port no one listens on (bound once, then released).
inline int UnusedPort(const ZmqContext& context) {
  ZmqSocket probe = RawSocket(context, ZMQ_PULL);
  return BindAnyPort(probe);
}

inline int FreePort(const ZmqContext& context) { return UnusedPort(context); }

inline bool PortHeld(const ZmqContext& context, int port) {
  ZmqSocket probe = RawSocket(context, ZMQ_PULL);
  const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  return zmq_bind(probe.get(), address.c_str()) != 0 && zmq_errno() == EADDRINUSE;
}

}  // namespace linktest

#endif  // TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
