#ifndef TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
#define TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H

// Peers made directly with the messaging library, in a context of their own,
// for tests of the link layer: they bind on 127.0.0.1 to a free port.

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

// Waits on an XPUB socket (verbose) until a subscriber has subscribed.
inline bool WaitForSubscription(ZmqSocket& xpub, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    char notice[64];
    int got = zmq_recv(xpub.get(), notice, sizeof notice, ZMQ_DONTWAIT);
    if (got >= 1 && notice[0] == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A port no one listens on (bound once, then released).
inline int UnusedPort(const ZmqContext& context) {
  ZmqSocket probe = RawSocket(context, ZMQ_PULL);
  return BindAnyPort(probe);
}

}  // namespace linktest

#endif  // TESTS_CLIENT_LINK_SUPPORT_RAWSOCKETS_H
