// The payload cipher and key material against independent implementations,
// and the byte utilities.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <zlib.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkKeySettings.h"

namespace {

// Returns `length` bytes of key material for `seed`, as FillKeyMaterial writes them. The 0xAA
// prefill makes any byte it leaves unwritten fail a comparison, for example against the all-zero
// run expected for seed 0.
std::vector<uint8_t> Material(int32_t seed, int32_t length) {
  std::vector<uint8_t> bytes(static_cast<size_t>(length), 0xAA);
  DataUtil::FillKeyMaterial(bytes.data(), length, seed);
  return bytes;
}

// The link's schedule for a seed. The comparison with the envelope interface
// below, keyed with the first 72 bytes of material, checks how it is made.
BF_KEY ScheduleFor(int32_t seed) {
  BF_KEY key;
  DataUtil::MakeKeySchedule(seed, key);
  return key;
}

// Deterministic filler bytes from a 32-bit linear congruential step that wraps modulo 2^32,
// keeping bits 16 to 23 of each state. The same size and seed always give the same bytes on both
// sides of a comparison.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 7) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// Blowfish CFB64 through the envelope interface of the legacy provider: an
// implementation independent of the one the link calls.
class EvpBlowfish {
 public:
  // A private library context keeps the legacy provider out of the process default. The default
  // provider is loaded beside it, since an explicit load stops the context from loading it
  // implicitly. If the context, the legacy provider or the fetch fails, m_cipher stays null and
  // Available reports false.
  EvpBlowfish() {
    m_lib = OSSL_LIB_CTX_new();
    if (!m_lib) return;
    m_legacy = OSSL_PROVIDER_load(m_lib, "legacy");
    m_default = OSSL_PROVIDER_load(m_lib, "default");
    if (m_legacy) m_cipher = EVP_CIPHER_fetch(m_lib, "BF-CFB", nullptr);
  }
  // Releases in reverse order of acquisition; the unload calls are guarded because either load may
  // have failed.
  ~EvpBlowfish() {
    EVP_CIPHER_free(m_cipher);
    if (m_legacy) OSSL_PROVIDER_unload(m_legacy);
    if (m_default) OSSL_PROVIDER_unload(m_default);
    OSSL_LIB_CTX_free(m_lib);
  }
  bool Available() const { return m_cipher != nullptr; }

  // Returns the whole output, or an empty vector when any step fails, which then fails the
  // caller's comparison. The first init only selects the cipher, so the key length can be set to
  // key.size() (72 bytes here, not the cipher's default) before the second init applies key and
  // IV. CFB works as a stream, so the final call adds nothing and the 16 spare bytes are only
  // margin.
  std::vector<uint8_t> Run(const std::vector<uint8_t>& key, const std::array<uint8_t, 8>& iv,
                           const std::vector<uint8_t>& in, bool encrypt) const {
    std::vector<uint8_t> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int outLength = 0;
    int finalLength = 0;
    bool ok = EVP_CipherInit_ex2(ctx, m_cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
              EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &outLength, in.data(), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + outLength, &finalLength) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    out.resize(static_cast<size_t>(outLength + finalLength));
    return out;
  }

 private:
  OSSL_LIB_CTX* m_lib = nullptr;
  OSSL_PROVIDER* m_legacy = nullptr;
  OSSL_PROVIDER* m_default = nullptr;
  EVP_CIPHER* m_cipher = nullptr;
};

// Each expected row is the low byte of a running value that starts at the seed, is halved with
// truncation toward zero, and restarts from the seed when it reaches zero. Seed 5 gives 5, 2, 1,
// then 5 again; -5 gives -5, -2, -1 as FB, FE, FF; seed 1 restarts at every byte.
TEST(KeyMaterial, HalvesTowardZeroAndRestartsFromTheSeed) {
  struct Case {
    int32_t seed;
    std::vector<uint8_t> expected;
  };
  // INT_MIN halves through -2^30 down to -2^8, whose low bytes are all zero (24 bytes). Then -128
  // to -1 give 0x80 through 0xFF, 32 values in all before the seed's zero byte comes round again.
  std::vector<uint8_t> intMin(24, 0x00);
  for (uint8_t b : {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF}) intMin.push_back(b);
  intMin.push_back(0x00);  // period 32: the seed again
  const Case cases[] = {
      {5, {0x05, 0x02, 0x01, 0x05, 0x02, 0x01, 0x05}},
      {-5, {0xFB, 0xFE, 0xFF, 0xFB, 0xFE, 0xFF, 0xFB}},
      {1, {0x01, 0x01, 0x01}},
      {-1, {0xFF, 0xFF, 0xFF}},
      {0, {0x00, 0x00, 0x00, 0x00}},
      {0x1234, {0x34, 0x1A, 0x8D, 0x46, 0x23, 0x91, 0x48, 0x24, 0x12, 0x09, 0x04, 0x02, 0x01, 0x34}},
      {INT_MAX, {0xFF, 0xFF, 0xFF}},
      {INT_MIN, intMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    // Asking for exactly as many bytes as expected checks every position, including where the
    // sequence restarts.
    EXPECT_EQ(Material(c.seed, static_cast<int32_t>(c.expected.size())), c.expected);
  }
}

// Zero, negative and the most negative length must write nothing; buffer[0] still holding 9 shows
// the first byte untouched.
TEST(KeyMaterial, NonPositiveLengthWritesNothing) {
  for (int32_t length : {0, -1, INT_MIN}) {
    uint8_t buffer[4] = {9, 9, 9, 9};
    DataUtil::FillKeyMaterial(buffer, length, 5);
    EXPECT_EQ(buffer[0], 9) << length;
  }
}

// The link's cipher, using the schedule built from a seed, must equal Blowfish CFB64 keyed with
// the first 72 bytes of that seed's material and the process IV. Sizes 1, 7, 8 and 9 fall around
// the 8-byte block, and 131072 is a whole part; each result must also decipher back.
TEST(PayloadCipher, MatchesBlowfishCfb64OfTheEnvelopeInterface) {
  EvpBlowfish evp;
  // Without the legacy provider there is nothing to compare against, so the test is skipped rather
  // than failed.
  if (!evp.Available()) GTEST_SKIP() << "OpenSSL's legacy provider is not available";
  const std::array<uint8_t, 8> iv = LinkKeySettings::Process().iv;
  for (int32_t seed : {977337760, 5, -5, INT_MIN, 0x1234}) {
    BF_KEY schedule = ScheduleFor(seed);
    std::vector<uint8_t> key72 = Material(seed, 72);
    for (size_t size : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{131072}}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << size);
      std::vector<uint8_t> plain = Pattern(size, static_cast<uint32_t>(seed));
      std::vector<uint8_t> part = plain;
      DataUtil::CipherInPlace(part.data(), part.data(), static_cast<int32_t>(part.size()), schedule, true);
      // ASSERT ends the test on a mismatch, so the decipher below only runs on output already
      // known to match.
      ASSERT_EQ(part, evp.Run(key72, iv, plain, true));
      DataUtil::CipherInPlace(part.data(), part.data(), static_cast<int32_t>(part.size()), schedule, false);
      EXPECT_EQ(part, plain);
    }
  }
}

// CipherWithIv, given a schedule made directly by BF_set_key from a 16-byte key, checks the mode
// itself apart from the seed-derived key material.
TEST(PayloadCipher, MatchesThePublishedCfb64TestVector) {
  const uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                           0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87};
  const std::array<uint8_t, 8> iv = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  const char plain[] = "7654321 Now is the time for ";  // with its terminator: 29 bytes
  const uint8_t expected[29] = {0xE7, 0x32, 0x14, 0xA2, 0x82, 0x21, 0x39, 0xCA, 0xF2, 0x6E,
                                0xCF, 0x6D, 0x2E, 0xB9, 0xE7, 0x6E, 0x3D, 0xA3, 0xDE, 0x04,
                                0xD1, 0x51, 0x72, 0x00, 0x51, 0x9D, 0x57, 0xA6, 0xC3};
  BF_KEY schedule;
  BF_set_key(&schedule, 16, key);
  uint8_t out[29];
  DataUtil::CipherWithIv(out, reinterpret_cast<const uint8_t*>(plain), 29, schedule, iv, true);
  EXPECT_EQ(0, std::memcmp(out, expected, 29));
}

// Each call starts again from the IV, so equal parts give equal output and parts can be deciphered
// independently of one another.
TEST(PayloadCipher, EveryCallRestartsSoPartsAreIndependent) {
  BF_KEY schedule = ScheduleFor(LinkKeySettings::Process().seed);
  const std::vector<uint8_t> plain = Pattern(4096);

  std::vector<uint8_t> first = plain;
  std::vector<uint8_t> second = plain;
  DataUtil::CipherInPlace(first.data(), first.data(), 4096, schedule, true);
  DataUtil::CipherInPlace(second.data(), second.data(), 4096, schedule, true);
  EXPECT_EQ(first, second) << "the same part enciphers the same way twice";
  EXPECT_NE(first, plain);

  // Deciphering the second half alone restarts from the IV: it does not give
  // the second half of the plaintext.
  std::vector<uint8_t> half(first.begin() + 2048, first.end());
  // In CFB each block after the first depends only on the preceding ciphertext. So only the first
  // 8 bytes of this half need to come out wrong for the inequality to hold.
  DataUtil::CipherInPlace(half.data(), half.data(), 2048, schedule, false);
  EXPECT_NE(half, std::vector<uint8_t>(plain.begin() + 2048, plain.end()));

  // Separate input and output buffers.
  std::vector<uint8_t> out(plain.size());
  // Writing into a separate output buffer must give the same plaintext as in-place use.
  DataUtil::CipherInPlace(out.data(), first.data(), 4096, schedule, false);
  EXPECT_EQ(out, plain);
}

TEST(PayloadCipher, ADifferentSeedOrIvDoesNotDecipher) {
  const std::array<uint8_t, 8> iv = LinkKeySettings::Process().iv;
  std::array<uint8_t, 8> otherIv = iv;
  // Flipping the lowest bit of the last IV byte changes the first keystream block, which alone
  // makes the deciphered text differ.
  otherIv[7] ^= 1;
  BF_KEY right = ScheduleFor(LinkKeySettings::Process().seed);
  BF_KEY wrong = ScheduleFor(LinkKeySettings::Process().seed + 1);
  const std::vector<uint8_t> plain = Pattern(64);
  std::vector<uint8_t> part = plain;
  DataUtil::CipherWithIv(part.data(), part.data(), 64, right, iv, true);
  std::vector<uint8_t> a = part;
  DataUtil::CipherWithIv(a.data(), a.data(), 64, wrong, iv, false);
  EXPECT_NE(a, plain);
  std::vector<uint8_t> b = part;
  DataUtil::CipherWithIv(b.data(), b.data(), 64, right, otherIv, false);
  EXPECT_NE(b, plain);
}

// Lengths of zero and below, including INT_MIN, must leave all 16 bytes as they were.
TEST(PayloadCipher, NonPositiveLengthLeavesTheBufferUntouched) {
  BF_KEY schedule = ScheduleFor(5);
  for (int32_t length : {0, -1, INT_MIN}) {
    std::vector<uint8_t> buffer = Pattern(16);
    const std::vector<uint8_t> before = buffer;
    DataUtil::CipherInPlace(buffer.data(), buffer.data(), length, schedule, true);
    EXPECT_EQ(buffer, before) << length;
  }
}

TEST(Digests, Sha256OfAbcIsThePublishedValue) {
  EXPECT_EQ(DataUtil::Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(DataUtil::Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A negative length is hashed as empty input, so it matches the digest of the empty string.
  EXPECT_EQ(DataUtil::Sha256Hex("abc", -1), DataUtil::Sha256Hex("", 0));
}

// BuildTableKey returns 40 and fills 40 bytes. These are the table characters at odd indices 127,
// 125, ... 51, which is (127 - 51) / 2 + 1 = 39 of them, followed by digestFinal.
TEST(Digests, TableKeyWalksTheTableBackwardsAndEndsWithTheFinalCharacter) {
  const LinkKeySettings& settings = LinkKeySettings::Process();
  // Zero-initialized with one byte to spare, so key[40] still being zero shows nothing was written
  // past the 40 bytes.
  char key[41] = {};
  ASSERT_EQ(DataUtil::BuildTableKey(key), 40);
  std::string expected;
  for (int i = 127; i >= 51; i -= 2) expected += settings.digestTable[static_cast<size_t>(i)];
  expected += settings.digestFinal;
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(std::string(key, 40), expected);
  EXPECT_EQ(key[40], '\0') << "no terminator is written";
}

// HmacSha256Hex, keyed with the 40-byte table key, must equal a one-shot HMAC-SHA256 over both
// inputs joined, in lowercase hex. A null second input of length 0 adds nothing.
TEST(Digests, HmacEqualsTheOneShotHmacOverBothInputs) {
  char key[40];
  DataUtil::BuildTableKey(key);
  const std::string first = "first part ";
  const std::string second = "and the second";
  const std::string joined = first + second;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  HMAC(EVP_sha256(), key, 40, reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), md, &mdLength);
  // Lowercase hex, high nibble first, two digits per byte: the 32 digest bytes give the 64
  // characters checked below.
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < mdLength; ++i) {
    hex += kDigits[md[i] >> 4];
    hex += kDigits[md[i] & 15];
  }
  std::string result = DataUtil::HmacSha256Hex(first.data(), static_cast<int32_t>(first.size()), second.data(),
                                               static_cast<int32_t>(second.size()));
  EXPECT_EQ(result, hex);
  EXPECT_EQ(result.size(), 64u);
  EXPECT_EQ(DataUtil::HmacSha256Hex(joined.data(), static_cast<int32_t>(joined.size()), nullptr, 0), hex);
}

// Sizes are in/out: packedSize enters as the capacity CompressBound gave and returns the packed
// length, and unpackedSize works the same way. A capacity one byte short of the original must
// fail, and a negative bound is 0.
TEST(Compression, RoundTripAndCapacity) {
  std::string text;
  // 200 phrases built from only 16 distinct numbers make the text repetitive, so the packed size
  // must come out smaller.
  for (int i = 0; i < 200; ++i) text += "the pointer rests on target " + std::to_string(i % 16) + "; ";
  const int32_t size = static_cast<int32_t>(text.size());
  std::vector<uint8_t> packed(static_cast<size_t>(DataUtil::CompressBound(size)));
  int32_t packedSize = static_cast<int32_t>(packed.size());
  ASSERT_TRUE(DataUtil::Compress(packed.data(), &packedSize, reinterpret_cast<const uint8_t*>(text.data()), size));
  EXPECT_LT(packedSize, size);

  std::vector<uint8_t> unpacked(text.size());
  int32_t unpackedSize = size;
  ASSERT_TRUE(DataUtil::Uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize));
  EXPECT_EQ(unpackedSize, size);
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);

  int32_t tooSmall = size - 1;
  EXPECT_FALSE(DataUtil::Uncompress(unpacked.data(), &tooSmall, packed.data(), packedSize));
  EXPECT_EQ(DataUtil::CompressBound(-1), 0);
}

// A negative capacity or source length, including INT_MIN, must be refused before anything is
// written. The capacity keeps its value and the 0x5A sentinels at both ends of the destination
// stay.
TEST(Compression, NegativeLengthsAreRefusedWithoutTouchingTheDestination) {
  uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t destination[64];
  std::memset(destination, 0x5A, sizeof destination);
  struct Case {
    int32_t capacity;
    int32_t sourceLength;
  };
  for (Case c : {Case{-1, 8}, Case{64, -1}, Case{INT_MIN, 8}, Case{64, INT_MIN}}) {
    int32_t capacity = c.capacity;
    EXPECT_FALSE(DataUtil::Compress(destination, &capacity, source, c.sourceLength));
    // Restored because the capacity is an in/out argument of both Compress and Uncompress.
    capacity = c.capacity;
    EXPECT_FALSE(DataUtil::Uncompress(destination, &capacity, source, c.sourceLength));
    EXPECT_EQ(capacity, c.capacity);
  }
  EXPECT_EQ(destination[0], 0x5A);
  EXPECT_EQ(destination[63], 0x5A);
}

// A failed Uncompress prints to stdout only when verbose is on. The line gives the zlib status and
// the first input bytes in decimal: 'g', 'a', 'r', 'b' print as 103, 97, 114, 98.
TEST(Compression, BadInputPrintsItsLineOnlyWhenVerbose) {
  const uint8_t garbage[] = {'g', 'a', 'r', 'b', 'a', 'g', 'e'};
  uint8_t destination[64];
  int32_t capacity = 64;

  DataUtil::SetVerbose(false);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DataUtil::Uncompress(destination, &capacity, garbage, sizeof garbage));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  DataUtil::SetVerbose(true);
  EXPECT_TRUE(DataUtil::IsVerbose());
  testing::internal::CaptureStdout();
  // Capacity is restored before each call because Uncompress uses it as an in/out argument.
  capacity = 64;
  EXPECT_FALSE(DataUtil::Uncompress(destination, &capacity, garbage, sizeof garbage));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DataUtil: bad retval " + std::to_string(Z_DATA_ERROR) + ", first few z-buffer chars 103, 97, 114, 98\n");

  // A shorter input lists fewer bytes.
  const uint8_t header[] = {0x78, 0x9c};
  testing::internal::CaptureStdout();
  capacity = 64;
  EXPECT_FALSE(DataUtil::Uncompress(destination, &capacity, header, sizeof header));
  std::string line = testing::internal::GetCapturedStdout();
  EXPECT_NE(line.find(", first few z-buffer chars 120, 156\n"), std::string::npos) << line;
  // Verbose is process-wide; switching it back off keeps later tests, such as the flag test below,
  // from seeing it on.
  DataUtil::SetVerbose(false);
}

// The key repeats over the data, so byte 6 uses key[6 % 5] = key[1] = 2. Applying it twice
// restores the input, and a key length of 0 or -1, or a data length of -1, must change nothing.
TEST(XorWithKey, TwiceGivesTheInputBackAndBadLengthsDoNothing) {
  const std::vector<uint8_t> plain = Pattern(37);
  const uint8_t key[5] = {1, 2, 4, 8, 16};
  std::vector<uint8_t> buffer = plain;
  DataUtil::XorWithKey(buffer.data(), buffer.data(), 37, key, 5);
  EXPECT_EQ(buffer[0], plain[0] ^ 1);
  EXPECT_EQ(buffer[6], plain[6] ^ 2);
  DataUtil::XorWithKey(buffer.data(), buffer.data(), 37, key, 5);
  EXPECT_EQ(buffer, plain);

  DataUtil::XorWithKey(buffer.data(), buffer.data(), 37, key, 0);
  DataUtil::XorWithKey(buffer.data(), buffer.data(), 37, key, -1);
  DataUtil::XorWithKey(buffer.data(), buffer.data(), -1, key, 5);
  EXPECT_EQ(buffer, plain);
}

// Both flags are shared by the whole process. The aux flag starts off and is set back off here,
// and IsVerbose being false depends on the compression test above having switched verbose off.
TEST(Flags, AreProcessWide) {
  EXPECT_FALSE(DataUtil::GetAuxFlag());
  DataUtil::SetAuxFlag(true);
  EXPECT_TRUE(DataUtil::GetAuxFlag());
  DataUtil::SetAuxFlag(false);
  EXPECT_FALSE(DataUtil::IsVerbose());
}

}  // namespace
