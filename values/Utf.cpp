#include "values/Utf.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "wide strings hold 32-bit code units");

// Both conversions size their output for the longest possible result, write
// through a pointer and trim at the end: cheaper than growing the string one
// unit at a time. A result that uses less than half of that gives the rest
// back, so that a long-lived result does not hold up to four times its size.

namespace {

char* PutUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

std::string WideToUtf8(const std::wstring& wide) {
  std::string out(wide.size() * 4, '\0');  // at most four bytes per unit
  char* const begin = out.empty() ? nullptr : &out[0];
  char* p = begin;
  const std::size_t n = wide.size();
  for (std::size_t i = 0; i < n; ++i) {
    // wchar_t is signed here: a negative unit becomes a value above 10FFFF.
    const uint32_t u = static_cast<uint32_t>(wide[i]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == n) break;
      const uint32_t low = static_cast<uint32_t>(wide[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) break;
      p = PutUtf8(p, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (u <= 0x10FFFF) {
      p = PutUtf8(p, u);
    } else {
      break;
    }
  }
  out.resize(static_cast<std::size_t>(p - begin));
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return out;
}

std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');  // at most one unit per byte
  wchar_t* const begin = out.empty() ? nullptr : &out[0];
  wchar_t* p = begin;
  int expected = 0;  // continuation bytes still due
  uint32_t cp = 0;   // the code point being built
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      if (expected != 0) break;
      *p++ = static_cast<wchar_t>(byte);
    } else if (byte < 0xC0) {
      if (expected == 0) break;
      cp = (cp << 6) | (byte & 0x3Fu);
      if (--expected == 0) {
        if (cp > 0x10FFFF) break;
        *p++ = static_cast<wchar_t>(cp);
      }
    } else if (byte < 0xE0) {
      cp = byte & 0x1Fu;
      expected = 1;
    } else if (byte < 0xF0) {
      cp = byte & 0x0Fu;
      expected = 2;
    } else if (byte < 0xF8) {
      cp = byte & 0x07u;
      expected = 3;
    } else {
      break;
    }
  }
  out.resize(static_cast<std::size_t>(p - begin));
  if (out.size() < out.capacity() / 2) out.shrink_to_fit();
  return out;
}
