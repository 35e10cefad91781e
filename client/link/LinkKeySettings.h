#ifndef CLIENT_LINK_LINKKEYSETTINGS_H
#define CLIENT_LINK_LINKKEYSETTINGS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The shared secrets of the message link and of the digest key: the one place
// that holds their built-in values. Both ends of the link (this library and
// the tracking service) read them the same way, so that a deployment can
// change them without rebuilding:
//
//   VORN_LINK_SEED        the 32-bit key seed, in decimal (a leading '-' is
//                         allowed) or in hexadecimal after "0x" (its 32 bits:
//                         0xFFFFFFFF is -1)
//   VORN_LINK_IV          the 8-byte initialisation vector, as 16 hexadecimal
//                         digits
//   VORN_DIGEST_KEY_TABLE the digest key's table: 128 characters of a-z and
//                         0-9, followed by its final character (129 in all)
//
// A variable that is unset leaves the built-in value; one that does not parse
// leaves it too and is reported on standard error by its name only. The
// values themselves are never printed or logged, and the types here have no
// stream output on purpose.
struct LinkKeySettings {
  static constexpr int kTableSize = 128;

  int32_t seed = 0;
  std::array<uint8_t, 8> iv{};
  std::string digestTable;  // kTableSize characters
  char digestFinal = '\0';

  // The built-in values.
  static LinkKeySettings BuiltIn();

  // The built-in values with the environment's overrides applied, read now.
  static LinkKeySettings FromEnvironment();

  // Reads a seed written as VORN_LINK_SEED takes it; false (and `seed`
  // unchanged) for any other text.
  static bool ParseSeed(std::string_view text, int32_t& seed);

  // FromEnvironment as read by the first call in this process; later changes
  // of the environment are not seen. Thread-safe; the result lives until exit.
  static const LinkKeySettings& Process();
};

#endif  // CLIENT_LINK_LINKKEYSETTINGS_H
