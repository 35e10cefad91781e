#ifndef CLIENT_LINK_DATAUTIL_H
#define CLIENT_LINK_DATAUTIL_H

#include <array>
#include <cstdint>
#include <string>

#include <openssl/blowfish.h>

// Stateless byte-buffer utilities of the client library: the link's payload
// cipher and key material, one-shot compression, a repeating-key XOR and
// SHA-256 digests as lowercase hexadecimal text.
//
// All are reentrant and may be called from any thread. A key schedule is only
// read, so threads may share one without locking. Lengths are signed 32-bit;
// a length below what an operation can use makes it do nothing (or give
// false), never read or write outside the buffers.
namespace DataUtil {

// Enciphers (`encrypt`) or deciphers `length` bytes from `in` to `out` with
// Blowfish in 64-bit cipher-feedback mode, starting every call from the link
// initialisation vector (LinkKeySettings) at position 0: each message part is
// enciphered on its own. `in` and `out` may be the same buffer. Does nothing
// when `length` is below 1. No allocation.
void CipherInPlace(uint8_t* out, const uint8_t* in, int32_t length, const BF_KEY& schedule, bool encrypt);

// CipherInPlace starting from the given initialisation vector.
void CipherWithIv(uint8_t* out, const uint8_t* in, int32_t length, const BF_KEY& schedule,
                  const std::array<uint8_t, 8>& iv, bool encrypt);

// Fills `length` bytes of key material from `seed`: each byte is the low 8
// bits of v, starting with v = seed; after each byte v is halved rounding
// toward zero, and starts again from the seed when that gives 0. Writes
// nothing when `length` is below 1.
void FillKeyMaterial(uint8_t* buffer, int32_t length, int32_t seed);

// Makes the link's key schedule from `seed`: 1024 bytes of FillKeyMaterial,
// of which Blowfish keeps the first 72. The material is wiped before
// returning; wiping `schedule` when it is no longer needed is the caller's.
void MakeKeySchedule(int32_t seed, BF_KEY& schedule);

// Compresses (level 1) `sourceLength` bytes into `destination`, whose
// capacity `*destinationLength` is on entry; on success it becomes the
// compressed size. False on any failure, including negative lengths.
bool Compress(uint8_t* destination, int32_t* destinationLength, const uint8_t* source, int32_t sourceLength);

// Uncompresses as Compress compresses. On failure, when the verbose flag is
// set, writes one line to standard output naming the library's return code
// and up to the first four input bytes.
bool Uncompress(uint8_t* destination, int32_t* destinationLength, const uint8_t* source, int32_t sourceLength);

// The largest compressed size of `sourceLength` bytes; 0 for a negative length.
int64_t CompressBound(int32_t sourceLength);

// out[i] = key[i % keyLength] ^ in[i]. Does nothing when `length` or
// `keyLength` is below 1. `in` and `out` may be the same buffer.
void XorWithKey(uint8_t* out, const uint8_t* in, int32_t length, const uint8_t* key, int32_t keyLength);

// Writes the 40 characters of the digest key (no terminator) and gives 40.
// The key is built from the table setting (LinkKeySettings) on each call and
// never kept.
int BuildTableKey(char* out);

// HMAC-SHA256 under the digest key over `first` followed by `second`, as 64
// lowercase hexadecimal digits. A negative length counts as 0.
std::string HmacSha256Hex(const void* first, int32_t firstLength, const void* second, int32_t secondLength);

// SHA-256 of the bytes as 64 lowercase hexadecimal digits. A negative length
// counts as 0.
std::string Sha256Hex(const void* data, int32_t length);

// Process-wide flags. The verbose flag is read only by Uncompress; nothing
// reads the auxiliary one.
void SetVerbose(bool verbose);
bool IsVerbose();
void SetAuxFlag(bool flag);
bool GetAuxFlag();

}  // namespace DataUtil

#endif  // CLIENT_LINK_DATAUTIL_H
