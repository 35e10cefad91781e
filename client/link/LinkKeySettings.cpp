#include "client/link/LinkKeySettings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace {

// Built-in values. Changing any of them breaks the link with every peer that
// keeps the old ones.
constexpr int32_t kBuiltInSeed = 977337760;
constexpr std::array<uint8_t, 8> kBuiltInIv = {0xba, 0xb1, 0x41, 0x9b, 0x21, 0xc9, 0xd9, 0xd1};
constexpr char kBuiltInTable[] =
    "4zheleog4r5sijv2q5zuhisa7gh9o0ucuhv1occooxy346pxtdf5i07exi0wly2z"
    "5q764zxc8scoyj3ost8jrygskkwgkhhkdu0kdgt9cxiw7cx5neqj5ru3neht7056";
constexpr char kBuiltInFinal = 'm';

static_assert(sizeof kBuiltInTable == LinkKeySettings::kTableSize + 1, "table of 128 characters");

bool TableCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseIv(std::string_view text, std::array<uint8_t, 8>& iv) {
  if (text.size() != 16) return false;
  std::array<uint8_t, 8> value{};
  for (size_t i = 0; i < 8; ++i) {
    int high = HexDigit(text[2 * i]);
    int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    value[i] = static_cast<uint8_t>(high * 16 + low);
  }
  iv = value;
  return true;
}

bool ParseTable(std::string_view text, std::string& table, char& final) {
  if (text.size() != LinkKeySettings::kTableSize + 1) return false;
  for (char c : text) {
    if (!TableCharacter(c)) return false;
  }
  table.assign(text.substr(0, LinkKeySettings::kTableSize));
  final = text.back();
  return true;
}

// Calls `parse` with the variable's text when it is set; names a variable
// that does not parse. The text itself never leaves this function.
template <class Parse>
void Override(const char* name, Parse parse) {
  const char* text = std::getenv(name);
  if (!text) return;
  if (!parse(std::string_view(text))) {
    std::cerr << name << " is malformed; the built-in value is used\n";
  }
}

}  // namespace

bool LinkKeySettings::ParseSeed(std::string_view text, int32_t& seed) {
  const char* end = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Hexadecimal gives the seed's 32 bits as written: 0xFFFFFFFF is -1.
    uint32_t bits = 0;
    std::from_chars_result r = std::from_chars(text.data() + 2, end, bits, 16);
    if (r.ec != std::errc() || r.ptr != end) return false;
    seed = static_cast<int32_t>(bits);
    return true;
  }
  if (text.empty()) return false;
  int32_t value = 0;
  std::from_chars_result r = std::from_chars(text.data(), end, value, 10);
  if (r.ec != std::errc() || r.ptr != end) return false;
  seed = value;
  return true;
}

LinkKeySettings LinkKeySettings::BuiltIn() {
  LinkKeySettings s;
  s.seed = kBuiltInSeed;
  s.iv = kBuiltInIv;
  s.digestTable.assign(kBuiltInTable, kTableSize);
  s.digestFinal = kBuiltInFinal;
  return s;
}

LinkKeySettings LinkKeySettings::FromEnvironment() {
  LinkKeySettings s = BuiltIn();
  Override("VORN_LINK_SEED", [&](std::string_view t) { return ParseSeed(t, s.seed); });
  Override("VORN_LINK_IV", [&](std::string_view t) { return ParseIv(t, s.iv); });
  Override("VORN_DIGEST_KEY_TABLE", [&](std::string_view t) { return ParseTable(t, s.digestTable, s.digestFinal); });
  return s;
}

const LinkKeySettings& LinkKeySettings::Process() {
  // Never destroyed: the cipher may run from threads that outlive static
  // destruction at exit.
  static const LinkKeySettings* const settings = new LinkKeySettings(FromEnvironment());
  return *settings;
}
