#ifndef TESTS_VALUES_MSGPACK_MSGPACKDUMP_H
#define TESTS_VALUES_MSGPACK_MSGPACKDUMP_H

#include <msgpack.h>

#include <cstdint>
#include <cstring>
#include <string>

// Decodes MessagePack bytes with the independent msgpack-c decoder and gives
// the decoded value in the untyped form of ValueDump (tests/values/ValueDump.h),
// so that a decoded value compares with the Value it came from: integers by
// value, doubles by their bits, texts and keys by their bytes. Forms that no
// Value has (binary, extension, float32) dump as "bin", "ext" and "f32:".

namespace msgpack_dump {

inline std::string Hex(const char* bytes, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

inline std::string Dump(const msgpack_object& o) {
  switch (o.type) {
    case MSGPACK_OBJECT_NIL:
      return "null";
    case MSGPACK_OBJECT_BOOLEAN:
      return o.via.boolean ? "true" : "false";
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
      return "int:" + std::to_string(o.via.u64);
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
      return "int:" + std::to_string(o.via.i64);
    case MSGPACK_OBJECT_FLOAT64: {
      uint64_t bits;
      std::memcpy(&bits, &o.via.f64, sizeof bits);
      static const char kHex[] = "0123456789abcdef";
      std::string out = "dbl:";
      for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(bits >> shift) & 15];
      return out;
    }
    case MSGPACK_OBJECT_FLOAT32:
      return "f32:" + std::to_string(o.via.f64);
    case MSGPACK_OBJECT_STR:
      return "str:" + Hex(o.via.str.ptr, o.via.str.size);
    case MSGPACK_OBJECT_ARRAY: {
      std::string out = "[";
      for (uint32_t i = 0; i < o.via.array.size; ++i) {
        if (i != 0) out += ',';
        out += Dump(o.via.array.ptr[i]);
      }
      return out + "]";
    }
    case MSGPACK_OBJECT_MAP: {
      std::string out = "{";
      for (uint32_t i = 0; i < o.via.map.size; ++i) {
        if (i != 0) out += ',';
        const msgpack_object& key = o.via.map.ptr[i].key;
        out += key.type == MSGPACK_OBJECT_STR ? Hex(key.via.str.ptr, key.via.str.size)
                                              : "key?" + Dump(key);
        out += ':';
        out += Dump(o.via.map.ptr[i].val);
      }
      return out + "}";
    }
    case MSGPACK_OBJECT_BIN:
      return "bin";
    case MSGPACK_OBJECT_EXT:
      return "ext";
  }
  return "?";
}

// The dump of the one value that `bytes` hold, or "undecodable" when they do
// not hold exactly one complete value.
inline std::string DecodeDump(const std::string& bytes) {
  msgpack_unpacked result;
  msgpack_unpacked_init(&result);
  std::size_t offset = 0;
  const msgpack_unpack_return r = msgpack_unpack_next(&result, bytes.data(), bytes.size(), &offset);
  std::string out = "undecodable";
  if (r == MSGPACK_UNPACK_SUCCESS && offset == bytes.size()) out = Dump(result.data);
  msgpack_unpacked_destroy(&result);
  return out;
}

}  // namespace msgpack_dump

#endif  // TESTS_VALUES_MSGPACK_MSGPACKDUMP_H
