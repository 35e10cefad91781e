#ifndef CLIENT_LINK_LINKTYPES_H
#define CLIENT_LINK_LINKTYPES_H

#include <cstdint>

// The numbers of these enumerations are part of the link layer's interface
// (callers pass them as plain integers); they are not the messaging library's
// own socket-type numbers, which LinkManager maps them to.

// The kind of socket LinkManager::OpenEndpoint creates.
enum LinkSocketType : int32_t {
  LinkSocketPublish = 0,
  LinkSocketSubscribe = 1,  // subscribed to every message at creation
  LinkSocketPair = 2,
  LinkSocketPush = 3,
  LinkSocketPull = 4,
  LinkSocketRequest = 5,    // the command link's client side
  LinkSocketReply = 6,
  LinkSocketRawRequest = 7,
  LinkSocketRawReply = 8,
};

// The pattern of a registered endpoint; decides which sockets bind and which
// connect.
enum LinkEndpointKind : int32_t {
  LinkKindPair = 0,
  LinkKindPublishSubscribe = 1,
  LinkKindPipeline = 2,
  LinkKindRequestReply = 3,
};

// How an endpoint's addresses are formed. Any other value registers an
// endpoint with empty addresses.
enum LinkTransport : int32_t {
  LinkTransportInProcess = 0,  // never enciphered
  LinkTransportTcp = 1,
};

// One message part is at most this long; a message of N bytes travels as
// ceil(N / kLinkPartSize) parts, all but the last exactly this long.
constexpr int32_t kLinkPartSize = 131072;

// The largest whole message a receiver accepts; a longer one is refused and
// its remaining parts are discarded.
constexpr int64_t kLinkMaxMessageSize = int64_t{64} << 20;

#endif  // CLIENT_LINK_LINKTYPES_H
