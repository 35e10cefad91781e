#ifndef BENCH_SUPPORT_REPLAYPARTIO_H
#define BENCH_SUPPORT_REPLAYPARTIO_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/blowfish.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkPartIO.h"

namespace Vorn {
namespace Bench {

// The link streams' socket, in memory: sent parts are taken and forgotten;
// receives replay `parts` in turn, the more flag on all but the last, then
// start again from the first. With `decipher` set, each received part is
// deciphered in place with it, as the link manager does on a tcp link, so
// that a receive does the client's whole work per part. Neither side
// allocates. One thread at a time.
class ReplayPartIO : public LinkPartIO {
 public:
  std::vector<std::string> parts;
  const BF_KEY* decipher = nullptr;

  int32_t Send(void*, int32_t length, bool) override { return length; }

  int32_t Receive(void* buffer, int32_t capacity, bool, bool& more) override {
    if (parts.empty()) return -1;
    const std::string& part = parts[next_];
    next_ = (next_ + 1) % parts.size();
    more = next_ != 0;
    const int32_t length = static_cast<int32_t>(part.size());
    const int32_t size = std::min(capacity, length);
    std::memcpy(buffer, part.data(), static_cast<std::size_t>(size));
    if (decipher != nullptr && size == length) {
      auto* bytes = static_cast<uint8_t*>(buffer);
      DataUtil::CipherInPlace(bytes, bytes, size, *decipher, false);
    }
    return length;
  }

  bool GetSocketType(LinkSocketType& type) override {
    type = LinkSocketPair;
    return true;
  }

 private:
  std::size_t next_ = 0;
};

}  // namespace Bench
}  // namespace Vorn

#endif  // BENCH_SUPPORT_REPLAYPARTIO_H
