/*
 * Checks WideToUtf8 and Utf8ToWide against each other and against glibc's iconv. Every Unicode
 * scalar value must encode as iconv does and decode back, and a surrogate pair must give the same
 * four bytes as its code point. Each direction must stop at the first input it cannot convert
 * while keeping what came before.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "values/Utf.h"

namespace {

// Each int is cast to char, so values 0x80 to 0xFF become the single byte with that value.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Taking long lets cases state negative units and units above 0x10FFFF, which the cast then puts
// into wchar_t.
std::wstring Units(std::initializer_list<long> units) {
  std::wstring out;
  for (long u : units) out += static_cast<wchar_t>(u);
  return out;
}

// Every scalar value (all code points but the surrogates), in order.
std::wstring AllScalarValues() {
  std::wstring all;
  // 0x110000 code points minus the 0x800 surrogates D800 to DFFF.
  all.reserve(0x110000 - 0x800);
  for (long cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) all += static_cast<wchar_t>(cp);
  }
  return all;
}

// glibc's own converter, as an independent encoder.
std::string IconvUtf8(const std::wstring& wide) {
  iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv_open failed";
  // Four bytes per unit is the most UTF-8 needs for one scalar value, so the buffer cannot run out
  // before the input does.
  std::string out(wide.size() * 4, '\0');
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(wide.data()));
  std::size_t inLeft = wide.size() * sizeof(wchar_t);
  char* outPtr = &out[0];
  std::size_t outLeft = out.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || inLeft != 0) return "iconv failed";
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Utf, EveryScalarValueRoundTripsAndEncodesAsTheReferenceDoes) {
  const std::wstring all = AllScalarValues();
  const std::string utf8 = WideToUtf8(all);
  EXPECT_TRUE(utf8 == IconvUtf8(all)) << "differs from glibc's UTF-8";
  EXPECT_TRUE(Utf8ToWide(utf8) == all) << "does not decode back";

  // Above FFFF, a surrogate pair gives the same bytes as the code point.
  std::wstring pairs;
  for (long cp = 0x10000; cp <= 0x10FFFF; ++cp) {
    // Example: 0x1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give D83D and its low ten
    // bits, 0x200, give DE00.
    pairs += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    pairs += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  // Scalars above FFFF are the last 0x100000 entries of all and each takes four bytes, so the tail
  // of utf8 is exactly their encoding.
  EXPECT_TRUE(WideToUtf8(pairs) == utf8.substr(utf8.size() - (0x110000 - 0x10000) * 4));
}

TEST(Utf, WideToUtf8StopsAtWhatItCannotConvert) {
  struct Case {
    const char* name;
    std::wstring wide;
    std::string utf8;
  };
  // A high surrogate not followed by a low one ends the output, while a lone low surrogate is
  // encoded like any code point; the zero unit needs the length-taking string constructor so the
  // expected bytes keep it.
  const Case cases[] = {
      {"surrogate pair", Units({0xD83D, 0xDE00}), Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"high surrogate at the end", Units({0x41, 0xD83D}), "A"},
      {"high surrogate before a non-low unit", Units({0x41, 0xD83D, 0x42, 0x43}), "A"},
      {"two high surrogates", Units({0xD800, 0xD800, 0xDC00}), ""},
      {"unit above 10FFFF", Units({0x41, 0x110000, 0x42}), "A"},
      {"negative unit", Units({0x41, -1, 0x42}), "A"},
      {"lone low surrogate", Units({0xDE00}), Bytes({0xED, 0xB8, 0x80})},
      {"largest code point", Units({0x10FFFF}), Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {"zero unit", Units({0x41, 0, 0x42}), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
}

TEST(Utf, Utf8ToWideStopsAtWhatItCannotConvert) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
  };
  // The decoder drops an unfinished sequence when a new lead byte arrives and stops at ASCII or a
  // stray continuation it cannot use; overlong and surrogate encodings are decoded, not refused.
  const Case cases[] = {
      {"two-byte character", Bytes({0xC3, 0xA9}), Units({0xE9})},
      {"ASCII where a continuation is due", Bytes({0xC3, 0x41, 0x42}), L""},
      {"unfinished at the end", Bytes({0x41, 0xC3}), L"A"},
      {"new lead byte drops the unfinished", Bytes({0xE2, 0xC3, 0xA9}), Units({0xE9})},
      {"F8 and above", Bytes({0x41, 0xF8, 0x42}), L"A"},
      {"FF", Bytes({0xFF}), L""},
      {"lone continuation", Bytes({0x80}), L""},
      {"continuation after a whole character", Bytes({0x41, 0xC3, 0xA9, 0xA9, 0x42}),
       Units({0x41, 0xE9})},
      {"above 10FFFF", Bytes({0x41, 0xF4, 0x90, 0x80, 0x80, 0x42}), L"A"},
      {"overlong zero is decoded", Bytes({0xC0, 0x80}), Units({0})},
      {"encoded surrogate is decoded", Bytes({0xED, 0xA0, 0x80}), Units({0xD800})},
      {"four-byte character", Bytes({0xF0, 0x9F, 0x98, 0x80}), Units({0x1F600})},
  };
  for (const Case& c : cases) EXPECT_TRUE(Utf8ToWide(c.utf8) == c.wide) << c.name;
}

}  // namespace
