#ifndef TESTS_VALUES_VALUEDUMP_H
#define TESTS_VALUES_VALUEDUMP_H

#include <cstdint>
#include <cstring>
#include <string>

#include "values/Value.h"

// A canonical text of a Value for tests: exact where the JSON text is not.
// Doubles by their IEEE bits, texts and keys as hex bytes, integers by value
// ("int:5") or, with `typed`, by held type ("i32:5", "u32:", "i64:", "u64:").
// The conformance reference fixture was written in the untyped form.
inline std::string ValueDump(const Value& v, bool typed = false) {
  static const char kHex[] = "0123456789abcdef";
  auto hex = [&](const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    return out;
  };
  auto integer = [&](const char* kind, const std::string& digits) {
    return (typed ? std::string(kind) : std::string("int")) + ":" + digits;
  };
  if (ValueIsNull(v)) return "null";
  if (const auto* b = v.Get<bool>()) return *b ? "true" : "false";
  if (const auto* n = v.Get<int32_t>()) return integer("i32", std::to_string(*n));
  if (const auto* n = v.Get<uint32_t>()) return integer("u32", std::to_string(*n));
  if (const auto* n = v.Get<int64_t>()) return integer("i64", std::to_string(*n));
  if (const auto* n = v.Get<uint64_t>()) return integer("u64", std::to_string(*n));
  if (const auto* d = v.Get<double>()) {
    uint64_t bits;
    std::memcpy(&bits, d, sizeof bits);
    std::string out = "dbl:";
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(bits >> shift) & 15];
    return out;
  }
  if (const auto* s = v.Get<std::string>()) return "str:" + hex(*s);
  if (const auto* list = v.Get<ValueList>()) {
    std::string out = "[";
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i != 0) out += ',';
      out += ValueDump((*list)[i], typed);
    }
    return out + "]";
  }
  if (const auto* object = v.Get<ValueMap>()) {
    std::string out = "{";
    bool first = true;
    for (const auto& member : *object) {
      if (!first) out += ',';
      first = false;
      out += hex(member.first) + ":" + ValueDump(member.second, typed);
    }
    return out + "}";
  }
  if (ValueIsFloat(v)) return "float";
  if (ValueIsLongDouble(v)) return "ldbl";
  if (v.Get<void*>() != nullptr) return "pointer";
  return "nothing";
}

#endif  // TESTS_VALUES_VALUEDUMP_H
