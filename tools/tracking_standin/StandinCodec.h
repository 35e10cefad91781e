#ifndef TOOLS_TRACKING_STANDIN_STANDINCODEC_H
#define TOOLS_TRACKING_STANDIN_STANDINCODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <openssl/blowfish.h>

#include "client/link/LinkKeySettings.h"

namespace Vorn {
namespace Tools {

// The service side of the link framing, written apart from the client's
// streams (so that each checks the other): a serialised envelope is split
// into parts of 131072 bytes, all but the last full, each enciphered on its
// own; received parts are deciphered one by one and joined.
//
// Immutable after construction; any thread.
class StandinCodec {
 public:
  explicit StandinCodec(const LinkKeySettings& keys);
  StandinCodec(const StandinCodec&) = delete;
  StandinCodec& operator=(const StandinCodec&) = delete;
  ~StandinCodec();

  // The enciphered parts of `bytes` (one empty part for no bytes).
  std::vector<std::string> Split(const std::string& bytes) const;

  void Encipher(std::string& part) const;
  void Decipher(std::string& part) const;

 private:
  BF_KEY m_key;
  std::array<uint8_t, 8> m_iv;
};

// One part as it travelled, with its more flag.
struct RawPart {
  std::string bytes;
  bool more = false;
};

// Receives every part of the next message on a messaging socket. `flags` are
// the library's receive flags for the first part (the others are queued with
// it). Parts beyond `maxBytes` in all are received and dropped; `overflow`
// then becomes true. False when no message was waiting or the socket failed.
bool ReceiveRawMessage(void* socket, std::vector<RawPart>& parts, int flags, std::size_t maxBytes, bool& overflow);

// Sends `parts` as one message, the more flag on all but the last (and on
// the last too when `moreAfterLast`). Does not block. False when the library
// refused a part.
bool SendRawMessage(void* socket, const std::vector<std::string>& parts, bool moreAfterLast = false);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_TRACKING_STANDIN_STANDINCODEC_H
