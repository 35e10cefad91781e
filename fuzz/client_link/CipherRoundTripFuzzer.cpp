// Enciphering then deciphering gives the input back, in place and between
// two buffers, for any key seed, initialisation vector and length; nothing is
// written beyond the length (the buffers are exactly sized).
//
// Input: 4 bytes of seed, 8 bytes of IV, then the part.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/link/DataUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int32_t seed = 0;
  std::memcpy(&seed, data, 4);
  std::array<uint8_t, 8> iv;
  std::memcpy(iv.data(), data + 4, 8);
  const std::vector<uint8_t> plain(data + 12, data + size);
  const int32_t length = static_cast<int32_t>(plain.size());

  BF_KEY key;
  DataUtil::MakeKeySchedule(seed, key);

  std::vector<uint8_t> part = plain;
  DataUtil::CipherWithIv(part.data(), part.data(), length, key, iv, true);
  std::vector<uint8_t> other(plain.size());
  DataUtil::CipherWithIv(other.data(), plain.data(), length, key, iv, true);
  if (other != part) std::abort();
  DataUtil::CipherWithIv(part.data(), part.data(), length, key, iv, false);
  if (part != plain) std::abort();
  return 0;
}
