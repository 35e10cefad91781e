#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

#include "values/MessagePack.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

ValueList Ints(std::size_t n) { return ValueList(n, Value(int32_t{1})); }

// Keys "k000000", "k000001", ...: each member encodes in nine bytes.
ValueMap Members(std::size_t n) {
  ValueMap object;
  for (std::size_t i = 0; i < n; ++i) {
    std::string digits = std::to_string(i);
    object["k" + std::string(6 - digits.size(), '0') + digits] = Value(true);
  }
  return object;
}

struct Case {
  const char* name;
  Value value;
  const char* bytes;     // the whole encoding, or its start when `size` is set
  std::size_t size = 0;  // the whole length when only the start is given
};

TEST(MessagePackWrite, EachHeldTypeHasItsFixedForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"null", Value(), "C0"},
      {"false", Value(false), "C2"},
      {"true", Value(true), "C3"},
      // 32-bit signed: fixnums, then D0, D1, D2 at their boundaries.
      {"i32 0", Value(int32_t{0}), "00"},
      {"i32 127", Value(int32_t{127}), "7F"},
      {"i32 128", Value(int32_t{128}), "D1 00 80"},
      {"i32 -1", Value(int32_t{-1}), "FF"},
      {"i32 -32", Value(int32_t{-32}), "E0"},
      {"i32 -33", Value(int32_t{-33}), "D0 DF"},
      {"i32 -128", Value(int32_t{-128}), "D0 80"},
      {"i32 -129", Value(int32_t{-129}), "D1 FF 7F"},
      {"i32 32767", Value(int32_t{32767}), "D1 7F FF"},
      {"i32 32768", Value(int32_t{32768}), "D2 00 00 80 00"},
      {"i32 -32768", Value(int32_t{-32768}), "D1 80 00"},
      {"i32 -32769", Value(int32_t{-32769}), "D2 FF FF 7F FF"},
      {"i32 min", Value(std::numeric_limits<int32_t>::min()), "D2 80 00 00 00"},
      {"i32 max", Value(std::numeric_limits<int32_t>::max()), "D2 7F FF FF FF"},
      // 64-bit signed: as 32-bit while the value fits, then D3.
      {"i64 5", Value(int64_t{5}), "05"},
      {"i64 -100", Value(int64_t{-100}), "D0 9C"},
      {"i64 1000", Value(int64_t{1000}), "D1 03 E8"},
      {"i64 2^31-1", Value(int64_t{2147483647}), "D2 7F FF FF FF"},
      {"i64 -2^31", Value(int64_t{-2147483648LL}), "D2 80 00 00 00"},
      {"i64 -2^31-1", Value(int64_t{-2147483649LL}), "D3 FF FF FF FF 7F FF FF FF"},
      {"i64 2^32", Value(int64_t{4294967296LL}), "D3 00 00 00 01 00 00 00 00"},
      {"i64 min", Value(std::numeric_limits<int64_t>::min()), "D3 80 00 00 00 00 00 00 00"},
      {"i64 max", Value(std::numeric_limits<int64_t>::max()), "D3 7F FF FF FF FF FF FF FF"},
      // Unsigned: never a fixnum.
      {"u32 0", Value(uint32_t{0}), "CC 00"},
      {"u32 5", Value(uint32_t{5}), "CC 05"},
      {"u32 255", Value(uint32_t{255}), "CC FF"},
      {"u32 256", Value(uint32_t{256}), "CD 01 00"},
      {"u32 300", Value(uint32_t{300}), "CD 01 2C"},
      {"u32 65535", Value(uint32_t{65535}), "CD FF FF"},
      {"u32 65536", Value(uint32_t{65536}), "CE 00 01 00 00"},
      {"u32 max", Value(std::numeric_limits<uint32_t>::max()), "CE FF FF FF FF"},
      {"u64 255", Value(uint64_t{255}), "CC FF"},
      {"u64 65535", Value(uint64_t{65535}), "CD FF FF"},
      {"u64 2^32-1", Value(uint64_t{4294967295u}), "CE FF FF FF FF"},
      {"u64 2^32", Value(uint64_t{4294967296u}), "CF 00 00 00 01 00 00 00 00"},
      {"u64 max", Value(std::numeric_limits<uint64_t>::max()), "CF FF FF FF FF FF FF FF FF"},
      // Doubles by their bits; a long double is rounded to double.
      {"double 1", Value(1.0), "CB 3F F0 00 00 00 00 00 00"},
      {"double -0", Value(-0.0), "CB 80 00 00 00 00 00 00 00"},
      {"double 0.1", Value(0.1), "CB 3F B9 99 99 99 99 99 9A"},
      {"double inf", Value(-inf), "CB FF F0 00 00 00 00 00 00"},
      {"double nan", Value(nan), "CB 7F F8 00 00 00 00 00 00"},
      {"long double 1", Value::LongDouble(1.0L), "CB 3F F0 00 00 00 00 00 00"},
      {"long double 0.1", Value::LongDouble(0.1L), "CB 3F B9 99 99 99 99 99 9A"},
      // Texts: raw codes A0+n, DA, DB; bytes pass unchanged, zero included.
      {"text empty", Value(""), "A0"},
      {"text bytes", Value(std::string("a\0\xC3\xA9", 4)), "A4 61 00 C3 A9"},
      {"text 31", Value(std::string(31, 'x')), "BF 78", 32},
      {"text 32", Value(std::string(32, 'x')), "DA 00 20 78", 35},
      {"text 65535", Value(std::string(65535, 'x')), "DA FF FF 78", 65538},
      {"text 65536", Value(std::string(65536, 'x')), "DB 00 01 00 00 78", 65541},
      // Lists and objects: counts, then the elements.
      {"list empty", Value(ValueList{}), "90"},
      {"list 15", Value(Ints(15)), "9F 01", 16},
      {"list 16", Value(Ints(16)), "DC 00 10 01", 19},
      {"list 65535", Value(Ints(65535)), "DC FF FF 01", 65538},
      {"list 65536", Value(Ints(65536)), "DD 00 01 00 00 01", 65541},
      {"object empty", Value(ValueMap{}), "80"},
      {"object 15", Value(Members(15)), "8F A7 6B 30 30 30 30 30 30 C3", 1 + 15 * 9},
      {"object 16", Value(Members(16)), "DE 00 10 A7 6B 30 30 30 30 30 30 C3", 3 + 16 * 9},
      {"object 65535", Value(Members(65535)), "DE FF FF A7", 3 + 65535 * 9},
      {"object 65536", Value(Members(65536)), "DF 00 01 00 00 A7", 5 + 65536 * 9},
      {"nested", Value(ValueList{Value(), Value(ValueMap{{"k", Value(ValueList{true})}})}),
       "92 C0 81 A1 6B 91 C3"},
  };
  for (const Case& c : cases) {
    const std::string bytes = ValueToMessagePack(c.value);
    if (c.size == 0) {
      EXPECT_EQ(Hex(bytes), c.bytes) << c.name;
    } else {
      const std::string start(c.bytes);
      EXPECT_EQ(Hex(bytes).substr(0, start.size()), start) << c.name;
      EXPECT_EQ(bytes.size(), c.size) << c.name;
    }
  }
}

TEST(MessagePackWrite, MembersComeInByteOrderOfTheirKeys) {
  const Value object(ValueMap{{"b", 1}, {"\xC3\xA9", 3}, {"a", 2}, {"ab", 4}});
  // a, ab, b, then the two-byte key whose first byte is above every ASCII one.
  EXPECT_EQ(Hex(ValueToMessagePack(object)), "84 A1 61 02 A2 61 62 04 A1 62 01 A2 C3 A9 03");
}

TEST(MessagePackWrite, ValuesWithoutAFormWriteNothing) {
  int target = 0;
  const Value unencodable[] = {Value::Float(1.5f), Value::Pointer(&target), Value::Nothing()};
  for (const Value& v : unencodable) {
    EXPECT_EQ(ValueToMessagePack(v), "");
    std::ostringstream out;
    EXPECT_FALSE(WriteMessagePack(v, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.good());
  }
  // Inside a container the element writes nothing while the count keeps it:
  // the container is still reported as written.
  const Value list(ValueList{1, Value::Float(1.5f), "x"});
  std::ostringstream out;
  EXPECT_TRUE(WriteMessagePack(list, out));
  EXPECT_EQ(Hex(out.str()), "93 01 A1 78");
  EXPECT_EQ(Hex(ValueToMessagePack(Value(ValueMap{{"a", Value::Nothing()}}))), "81 A1 61");
}

// A stream buffer that takes `room` bytes and then refuses the rest.
class NarrowBuffer : public std::streambuf {
 public:
  explicit NarrowBuffer(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || taken.size() >= room_) {
      return traits_type::eof();
    }
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
};

TEST(MessagePackWrite, StreamReceivesTheSameBytesAndKeepsWriteErrors) {
  // Large enough to be handed to the stream in several blocks.
  ValueList rows;
  for (int i = 0; i < 5000; ++i) {
    rows.push_back(
        Value(ValueMap{{"id", i}, {"name", "row " + std::to_string(i)}, {"x", i * 0.5}}));
  }
  const Value document(ValueMap{{"rows", Value(rows)}, {"count", uint32_t{5000}}});
  const std::string expected = ValueToMessagePack(document);
  ASSERT_GT(expected.size(), 100000u);

  std::ostringstream out;
  EXPECT_TRUE(WriteMessagePack(document, out));
  EXPECT_TRUE(out.good());
  EXPECT_EQ(out.str(), expected);

  NarrowBuffer narrow(1000);
  std::ostream limited(&narrow);
  EXPECT_TRUE(WriteMessagePack(document, limited));  // the type has a form
  EXPECT_TRUE(limited.bad());                        // the failure is in the stream
  EXPECT_EQ(narrow.taken, expected.substr(0, narrow.taken.size()));
}

}  // namespace
