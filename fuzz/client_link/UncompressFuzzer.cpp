// Uncompress of arbitrary bytes into a destination of arbitrary capacity
// (negative ones included) never writes outside it and succeeds only with a
// size within it; compressing the same bytes and uncompressing them gives
// them back.
//
// Input: 4 bytes of signed capacity, then the compressed bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/link/DataUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t capacity = 0;
  std::memcpy(&capacity, data, 4);
  // Capacities above 64 KiB add nothing the smaller ones do not reach (an
  // input of a few KiB inflates past it), and a larger buffer made and zeroed
  // for every input would dominate the run.
  if (capacity > (1 << 16)) capacity = 1 << 16;
  const uint8_t* source = data + 4;
  const int32_t sourceLength = static_cast<int32_t>(size - 4);

  std::vector<uint8_t> destination(capacity > 0 ? static_cast<size_t>(capacity) : 0);
  int32_t length = capacity;
  bool ok = DataUtil::Uncompress(destination.empty() ? nullptr : destination.data(), &length, source, sourceLength);
  if (ok && (length < 0 || length > capacity)) std::abort();
  if (!ok && length != capacity) std::abort();

  int32_t bound = static_cast<int32_t>(DataUtil::CompressBound(sourceLength));
  std::vector<uint8_t> packed(static_cast<size_t>(bound) + 1);
  int32_t packedLength = bound;
  if (!DataUtil::Compress(packed.data(), &packedLength, source, sourceLength)) std::abort();
  std::vector<uint8_t> back(static_cast<size_t>(sourceLength) + 1);
  int32_t backLength = sourceLength;
  if (!DataUtil::Uncompress(back.data(), &backLength, packed.data(), packedLength)) std::abort();
  if (backLength != sourceLength || std::memcmp(back.data(), source, static_cast<size_t>(sourceLength)) != 0) {
    std::abort();
  }
  return 0;
}
