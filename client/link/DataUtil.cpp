// The cipher calls the Blowfish primitives directly: they are deprecated in
// OpenSSL 3 but need no provider, unlike the envelope interface's legacy one.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "client/link/DataUtil.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iostream>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zlib.h>

#include "client/link/LinkKeySettings.h"

namespace DataUtil {
namespace {

// Relaxed order is enough: each flag is read on its own and orders no other data.
std::atomic<bool> g_verbose{false};
std::atomic<bool> g_auxFlag{false};

constexpr int kKeyLength = 40;
constexpr int kKeyMaterialSize = 1024;

// Two digits per byte, high nibble first, so 0xa7 becomes "a7" and the text is always twice the
// byte count.
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return text;
}

// Negative lengths become 0, so the OpenSSL calls below never receive a wrapped-around size.
size_t LengthOf(int32_t length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// zlib wants a readable pointer even for no bytes.
const Bytef* SourceOf(const uint8_t* source) {
  static const Bytef kNothing = 0;
  return source ? source : &kNothing;
}

struct MacCtxFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

EVP_MAC* HmacAlgorithm() {
  // Fetched once; kept until exit.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // A failed fetch stays null for the whole process, and HmacSha256Hex then takes its fallback on
  // every call.
  return mac;
}

}  // namespace

void CipherWithIv(uint8_t* out, const uint8_t* in, int32_t length, const BF_KEY& schedule,
                  const std::array<uint8_t, 8>& iv, bool encrypt) {
  if (length < 1 || !out || !in) return;
  // BF_cfb64_encrypt advances the vector and position it is given; working on a copy leaves `iv`
  // unchanged, so every call restarts from the same state.
  unsigned char vector[8];
  for (size_t i = 0; i < 8; ++i) vector[i] = iv[i];
  int position = 0;
  BF_cfb64_encrypt(in, out, length, &schedule, vector, &position, encrypt ? BF_ENCRYPT : BF_DECRYPT);
}

void CipherInPlace(uint8_t* out, const uint8_t* in, int32_t length, const BF_KEY& schedule, bool encrypt) {
  CipherWithIv(out, in, length, schedule, LinkKeySettings::Process().iv, encrypt);
}

void FillKeyMaterial(uint8_t* buffer, int32_t length, int32_t seed) {
  if (!buffer) return;
  int32_t v = seed;
  // Seed 6 writes 6, 3, 1 and then, since 1 / 2 is 0, starts again: 6, 3, 1, 6, and so on.
  for (int32_t i = 0; i < length; ++i) {
    buffer[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xffu);
    v = v / 2;  // toward zero: a negative seed never sticks at -1
    if (v == 0) v = seed;
  }
}

void MakeKeySchedule(int32_t seed, BF_KEY& schedule) {
  uint8_t material[kKeyMaterialSize];
  FillKeyMaterial(material, kKeyMaterialSize, seed);
  BF_set_key(&schedule, kKeyMaterialSize, material);
  // OPENSSL_cleanse rather than memset, so the wipe of the stack copy is not optimised away.
  OPENSSL_cleanse(material, sizeof material);
}

bool Compress(uint8_t* destination, int32_t* destinationLength, const uint8_t* source, int32_t sourceLength) {
  if (!destination || !destinationLength || *destinationLength < 0 || sourceLength < 0) return false;
  if (!source && sourceLength > 0) return false;
  uLongf size = static_cast<uLongf>(*destinationLength);
  // Level 1 is zlib's fastest. A destination too small makes compress2 fail, and
  // *destinationLength is then left as it was.
  if (compress2(destination, &size, SourceOf(source), static_cast<uLong>(sourceLength), 1) != Z_OK) return false;
  *destinationLength = static_cast<int32_t>(size);
  return true;
}

bool Uncompress(uint8_t* destination, int32_t* destinationLength, const uint8_t* source, int32_t sourceLength) {
  if (!destination || !destinationLength || *destinationLength < 0 || sourceLength < 0) return false;
  if (!source && sourceLength > 0) return false;
  // size carries the capacity in and the produced length out; it never grows past the capacity, so
  // it fits back into int32_t on success.
  uLongf size = static_cast<uLongf>(*destinationLength);
  int result = uncompress(destination, &size, SourceOf(source), static_cast<uLong>(sourceLength));
  if (result == Z_OK) {
    *destinationLength = static_cast<int32_t>(size);
    return true;
  }
  if (IsVerbose()) {
    // The line is built whole before a single write and flush.
    std::string line = "DataUtil: bad retval ";
    char number[16];
    line.append(number, std::to_chars(number, number + sizeof number, result).ptr);
    line += ", first few z-buffer chars ";
    // A null source reaches here only with length 0, checked above, so the loop then reads
    // nothing.
    for (int32_t i = 0; i < sourceLength && i < 4; ++i) {
      if (i > 0) line += ", ";
      line.append(number, std::to_chars(number, number + sizeof number, static_cast<unsigned>(source[i])).ptr);
    }
    line += '\n';
    std::cout << line << std::flush;
  }
  return false;
}

int64_t CompressBound(int32_t sourceLength) {
  // The bound of a large int32_t length can exceed the int32_t range, hence the wider result.
  if (sourceLength < 0) return 0;
  return static_cast<int64_t>(compressBound(static_cast<uLong>(sourceLength)));
}

void XorWithKey(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key, int32_t keyLength) {
  if (length < 1 || keyLength < 1 || !out || !in || !key) return;
  // With keyLength 3, byte 4 uses key[1]: the key repeats every 3 bytes.
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(key[i % keyLength] ^ in[i]);
}

int BuildTableKey(char* out) {
  const LinkKeySettings& settings = LinkKeySettings::Process();
  // Every second character from the end of the table: 127, 125, ..., 51.
  for (int i = 0; i < kKeyLength - 1; ++i) out[i] = settings.digestTable[LinkKeySettings::kTableSize - 1 - 2 * i];
  // The 40th character comes from the separate final setting, not from the table.
  out[kKeyLength - 1] = settings.digestFinal;
  return kKeyLength;
}

std::string HmacSha256Hex(const void* first, int32_t firstLength, const void* second, int32_t secondLength) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digestLength = 0;
  // The key lives only in this stack frame and is wiped below on every path, success or not.
  char key[kKeyLength];
  BuildTableKey(key);
  bool ok = false;
  if (EVP_MAC* mac = HmacAlgorithm()) {
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac));
    // A writable array because the parameter constructor takes char*; length 0 lets it measure the
    // string itself.
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                           OSSL_PARAM_construct_end()};
    // Zero-length parts skip EVP_MAC_update, so a null pointer with no bytes never reaches the
    // library; the first failing step ends the chain.
    ok = ctx && EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key), kKeyLength, params) == 1 &&
         (LengthOf(firstLength) == 0 ||
          EVP_MAC_update(ctx.get(), static_cast<const unsigned char*>(first), LengthOf(firstLength)) == 1) &&
         (LengthOf(secondLength) == 0 ||
          EVP_MAC_update(ctx.get(), static_cast<const unsigned char*>(second), LengthOf(secondLength)) == 1) &&
         EVP_MAC_final(ctx.get(), digest, &digestLength, sizeof digest) == 1;
  }
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    // Only when the library itself fails; the text keeps its length.
    digestLength = 32;
    std::fill(digest, digest + digestLength, 0);
  }
  return Hex(digest, digestLength);
}

std::string Sha256Hex(const void* data, int32_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  static const unsigned char kNothing = 0;
  // A null or empty input points at one readable byte and digests zero of them.
  const void* bytes = data && length > 0 ? data : &kNothing;
  // On failure the same zero fallback as the HMAC keeps the text at 64 digits.
  if (EVP_Digest(bytes, LengthOf(length), digest, &digestLength, EVP_sha256(), nullptr) != 1) {
    digestLength = 32;
    std::fill(digest, digest + 32, 0);
  }
  return Hex(digest, digestLength);
}

void SetVerbose(bool verbose) { g_verbose.store(verbose, std::memory_order_relaxed); }
bool IsVerbose() { return g_verbose.load(std::memory_order_relaxed); }
void SetAuxFlag(bool flag) { g_auxFlag.store(flag, std::memory_order_relaxed); }
bool GetAuxFlag() { return g_auxFlag.load(std::memory_order_relaxed); }

}  // namespace DataUtil
