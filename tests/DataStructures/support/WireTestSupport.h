#ifndef TESTS_DATASTRUCTURES_SUPPORT_WIRETESTSUPPORT_H
#define TESTS_DATASTRUCTURES_SUPPORT_WIRETESTSUPPORT_H

#include <cctype>
#include <stdexcept>
#include <string>

#include "DataStructures/Vorn.pb.h"

namespace wire = ::Vorn::Message;

// "08 64 12" -> the three bytes; blanks are ignored.
inline std::string Bytes(const std::string& hex) {
  std::string out;
  int pending = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else throw std::invalid_argument("not a hex digit in " + hex);
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<char>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits in " + hex);
  return out;
}

// The bytes as upper-case hex pairs separated by blanks, for readable diffs.
inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// Base-128 varint of `value`.
inline std::string Varint(unsigned long long value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

// A length-delimited field: tag bytes, length, then the body.
inline std::string Delimited(const std::string& tag, const std::string& body) {
  return tag + Varint(body.size()) + body;
}

// The envelope bytes of a frame event (type 102, event type 400) around
// already encoded frame bytes, so that tests can feed frames that the
// generated classes would refuse to build.
inline std::string FrameEventAround(const std::string& frameBytes) {
  const std::string event = Bytes("08 90 03") + Delimited(Bytes("82 19"), frameBytes);
  return Bytes("08 66") + Delimited(Bytes("22"), event);
}

#endif  // TESTS_DATASTRUCTURES_SUPPORT_WIRETESTSUPPORT_H
