// The shared link secrets: built-in values, the environment's overrides, and
// that a bad override never shows its value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "client/link/LinkKeySettings.h"

namespace {

// Each test starts and ends with the three override variables unset, so no value set here leaks
// into another test's FromEnvironment reads.
class LinkKeySettingsTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    unsetenv("VORN_LINK_SEED");
    unsetenv("VORN_LINK_IV");
    unsetenv("VORN_DIGEST_KEY_TABLE");
  }
};

// With nothing set, FromEnvironment must equal BuiltIn. The built-in table has 128 characters, and
// it and its final character are lowercase letters or digits only.
TEST_F(LinkKeySettingsTest, WithoutOverridesTheBuiltInValuesHold) {
  LinkKeySettings builtIn = LinkKeySettings::BuiltIn();
  LinkKeySettings read = LinkKeySettings::FromEnvironment();
  EXPECT_EQ(read.seed, builtIn.seed);
  EXPECT_EQ(read.iv, builtIn.iv);
  EXPECT_EQ(read.digestTable, builtIn.digestTable);
  EXPECT_EQ(read.digestFinal, builtIn.digestFinal);
  EXPECT_EQ(builtIn.digestTable.size(), 128u);
  for (char c : builtIn.digestTable + builtIn.digestFinal) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  }
}

// The IV is 16 hex digits in either case, so Ff reads as 0xff. The table variable holds 129
// characters: the 128-character table followed by the final character.
TEST_F(LinkKeySettingsTest, TheEnvironmentOverridesEachValue) {
  std::string table(128, 'q');
  table[0] = '7';
  setenv("VORN_LINK_SEED", "-123456", 1);
  setenv("VORN_LINK_IV", "00112233445566Ff", 1);
  setenv("VORN_DIGEST_KEY_TABLE", (table + "z").c_str(), 1);
  LinkKeySettings read = LinkKeySettings::FromEnvironment();
  EXPECT_EQ(read.seed, -123456);
  EXPECT_EQ(read.iv, (std::array<uint8_t, 8>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xff}));
  EXPECT_EQ(read.digestTable, table);
  EXPECT_EQ(read.digestFinal, 'z');
}

// Each malformed value must leave every setting at its built-in value and name the variable on
// stderr without its text, with nothing on stdout. The cases cover letters in a seed, a seed
// beyond 32 bits, an empty or space-led seed, an 18-digit or non-hex IV, and a short table.
TEST_F(LinkKeySettingsTest, AMalformedOverrideKeepsTheBuiltInValueAndNeverShowsItsText) {
  LinkKeySettings builtIn = LinkKeySettings::BuiltIn();
  struct Case {
    const char* variable;
    const char* text;
  };
  const Case cases[] = {
      {"VORN_LINK_SEED", "12secret34"},     {"VORN_LINK_SEED", "99999999999"}, {"VORN_LINK_SEED", ""},
      {"VORN_LINK_SEED", " 5"},             {"VORN_LINK_IV", "0011223344556677aa"},
      {"VORN_LINK_IV", "00112233445566zz"}, {"VORN_DIGEST_KEY_TABLE", "tooshort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    Clear();
    setenv(c.variable, c.text, 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    LinkKeySettings read = LinkKeySettings::FromEnvironment();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.seed, builtIn.seed);
    EXPECT_EQ(read.iv, builtIn.iv);
    EXPECT_EQ(read.digestTable, builtIn.digestTable);
    EXPECT_NE(err.find(c.variable), std::string::npos) << "the variable is named";
    // Skipped for the empty text, since searching for an empty string always succeeds.
    if (*c.text) {
      EXPECT_EQ(err.find(c.text), std::string::npos) << "its value is not shown";
    }
    EXPECT_EQ(out, "");
  }
  // An upper-case or punctuated table is refused as well.
  Clear();
  // 129 characters is the right length, so this refusal comes from the upper-case letters alone.
  setenv("VORN_DIGEST_KEY_TABLE", std::string(129, 'A').c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LinkKeySettings::FromEnvironment().digestTable, builtIn.digestTable);
  testing::internal::GetCapturedStderr();
}

// Decimal takes an optional minus sign. Hexadecimal needs 0x or 0X and no sign, and up to 32 bits
// are read as two's complement: 0xFFFFFFFF is -1 and 0x80000000 is INT32_MIN, and leading zeros
// may run past eight digits. A plus sign, whitespace or a value beyond 32 bits is refused.
TEST_F(LinkKeySettingsTest, ASeedIsReadInDecimalOrHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    int32_t seed;
  };
  const Case cases[] = {
      {"977337760", true, 977337760},   {"-123456", true, -123456},       {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"0x3A40FDA0", true, 977337760},  {"0X3a40fda0", true, 977337760},
      {"0x0", true, 0},                 {"0x7fffffff", true, INT32_MAX},  {"0xFFFFFFFF", true, -1},
      {"0x80000000", true, INT32_MIN},  {"0x000000001", true, 1},         {"2147483648", false, 0},
      {"0x100000000", false, 0},        {"0x", false, 0},                 {"-0x1", false, 0},
      {"0x-1", false, 0},               {"0x+1", false, 0},               {"0x1g", false, 0},
      {"0x 1", false, 0},               {"x1f", false, 0},                {"+5", false, 0},
      {"5 ", false, 0},                 {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 77 marks the seed, so a refused text can be seen to leave it unchanged.
    int32_t seed = 77;
    EXPECT_EQ(LinkKeySettings::ParseSeed(c.text, seed), c.ok);
    EXPECT_EQ(seed, c.ok ? c.seed : 77) << "a refused text leaves the seed";
  }
  // The environment goes through the same reader, for the client and the
  // stand-in service alike; a malformed one keeps the built-in seed.
  setenv("VORN_LINK_SEED", "0xFFFFFFFE", 1);
  EXPECT_EQ(LinkKeySettings::FromEnvironment().seed, -2);
  setenv("VORN_LINK_SEED", "0x1FFFFFFFF", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LinkKeySettings::FromEnvironment().seed, LinkKeySettings::BuiltIn().seed);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("VORN_LINK_SEED"), std::string::npos);
}

// Process reads the environment once and returns the same object afterwards, so a later change to
// the seed variable has no effect. 43 is used when the seed is already 42, so the variable always
// differs from the cached value.
TEST_F(LinkKeySettingsTest, TheProcessValueIsReadOnce) {
  const LinkKeySettings& first = LinkKeySettings::Process();
  const int32_t seed = first.seed;
  setenv("VORN_LINK_SEED", seed == 42 ? "43" : "42", 1);
  const LinkKeySettings& second = LinkKeySettings::Process();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.seed, seed);
}

}  // namespace
