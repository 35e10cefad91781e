#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "tests/values/ValueDump.h"
#include "values/Json.h"

namespace {

const Value kSentinel(ValueMap{{"sentinel", 1}});
const std::string kUnchanged = ValueDump(kSentinel, true);

struct ReadOutcome {
  std::string dump;  // typed dump of the destination afterwards
  std::string rest;  // bytes left unread
  bool eof;
};

// A stream buffer over a text that hands the reader at most `chunk` bytes at
// a time, or, with chunk 0, none: then it has no get area at all and every
// byte goes through underflow and uflow.
class ChunkedBuffer : public std::streambuf {
 public:
  ChunkedBuffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

 protected:
  int_type underflow() override {
    if (chunk_ == 0) return position_ < text_.size() ? traits_type::to_int_type(text_[position_]) : traits_type::eof();
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (position_ == text_.size()) return traits_type::eof();
    const std::size_t size = std::min(chunk_, text_.size() - position_);
    char* begin = text_.data() + position_;
    setg(begin, begin, begin + size);
    position_ += size;
    return traits_type::to_int_type(*gptr());
  }
  int_type uflow() override {
    if (chunk_ != 0) return std::streambuf::uflow();
    const int_type c = underflow();
    if (c != traits_type::eof()) ++position_;
    return c;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// 0 is the whole text in one std::istringstream; the others are the chunk
// sizes of a ChunkedBuffer, -1 standing for no get area.
constexpr int kSources[] = {0, 1, 2, 3, 7, -1};

ReadOutcome Read(const std::string& input, int source = 0) {
  std::istringstream whole(input);
  ChunkedBuffer chunked(input, source < 0 ? 0 : static_cast<std::size_t>(source));
  std::istream pieces(&chunked);
  std::istream& in = source == 0 ? static_cast<std::istream&>(whole) : pieces;
  Value destination = kSentinel;
  ReadJson(in, destination);
  ReadOutcome out{ValueDump(destination, true), "", in.eof()};
  in.clear();
  out.rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return out;
}

struct Case {
  std::string input;
  std::string expected;   // typed dump, or kUnchanged for a failed read
  const char* rest;       // bytes left unread; null when not pinned
};

// Each case is read from every kind of source: the reader must take the same
// bytes and give the same value however the stream buffer hands them out.
void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    const ReadOutcome first = Read(c.input);
    EXPECT_EQ(first.dump, c.expected);
    if (c.rest != nullptr) {
      EXPECT_EQ(first.rest, c.rest);
    }
    for (int source : kSources) {
      SCOPED_TRACE("source " + std::to_string(source));
      const ReadOutcome r = Read(c.input, source);
      EXPECT_EQ(r.dump, first.dump);
      EXPECT_EQ(r.rest, first.rest);
      EXPECT_EQ(r.eof, first.eof);
    }
  }
}

TEST(ReadJson, StructureAndLenientCommas) {
  RunTable({
      {"", kUnchanged, ""},
      {" \t\n\r\f", kUnchanged, ""},
      {"\v1", kUnchanged, nullptr},  // vertical tab is not white space
      {"[1 2 3]", "[i32:1,i32:2,i32:3]", ""},
      {"[1,,2,]", "[i32:1,i32:2]", ""},
      {"[,1]", kUnchanged, nullptr},
      {"[ ]", "[]", ""},
      {"[1\v]", kUnchanged, nullptr},
      {"[1", kUnchanged, ""},
      {"[[],[[]]]", "[[],[[]]]", ""},
      {"{\"a\":1 \"b\":2}", "{61:i32:1,62:i32:2}", ""},
      {"{\"a\":1,\"b\":2,\"a\":3}", "{61:i32:3,62:i32:2}", ""},
      {"{\"a\" \t: 1,}", "{61:i32:1}", ""},
      {"{,}", kUnchanged, nullptr},
      {"{\"a\" 1}", kUnchanged, nullptr},
      {"{a:1}", kUnchanged, nullptr},
      {"{\"a\":}", kUnchanged, nullptr},
      {"{\"a\":1", kUnchanged, ""},
      {"{}", "{}", ""},
      // Keys with escapes read as texts do; the same key written two ways is
      // one member.
      {"{\"\":1,\"a\\\"b\":2,\"\\u0041\":3,\"A\":4}", "{:i32:1,41:i32:4,612262:i32:2}", ""},
      {"{\"k\\n\" : 1}", "{6b0a:i32:1}", ""},
      {"{\"k\\x\":1}", kUnchanged, nullptr},
      {"{\"k", kUnchanged, ""},
      // Keys in byte order: unsigned, shorter prefix first.
      {"{\"b\":1,\"\xc3\xa9\":2,\"ab\":3,\"a\":4}", "{61:i32:4,6162:i32:3,62:i32:1,c3a9:i32:2}", ""},
      // The value ends where its grammar ends; the rest stays in the stream.
      {"[1]]", "[i32:1]", "]"},
      {"1 2", "i32:1", " 2"},
      {"{\"a\":[1,{\"b\":tru}]}", kUnchanged, nullptr},  // a failure deep inside discards all
      {"\xef\xbb\xbf{}", kUnchanged, nullptr},            // a byte-order mark is not white space
  });
}

TEST(ReadJson, Numbers) {
  RunTable({
      {"0", "i32:0", ""},
      {"2147483647", "i32:2147483647", ""},
      {"2147483648", "u32:2147483648", ""},
      {"4294967295", "u32:4294967295", ""},
      {"4294967296", "u64:4294967296", ""},
      {"18446744073709551615", "u64:18446744073709551615", ""},
      {"99999999999999999999", "u64:18446744073709551615", ""},  // the extraction's limit
      {"18446744073709551616", "u64:18446744073709551615", ""},
      {"100000000000000000000", "u64:18446744073709551615", ""},
      {"-2147483648", "i32:-2147483648", ""},
      {"-2147483649", "i64:-2147483649", ""},
      {"-9223372036854775808", "i64:-9223372036854775808", ""},
      {"-99999999999999999999", "i64:-9223372036854775808", ""},
      {"-9223372036854775809", "i64:-9223372036854775808", ""},
      {"-9223372036854775807", "i64:-9223372036854775807", ""},
      {"-0", "i32:0", ""},
      {"-0.0", "dbl:8000000000000000", ""},
      {"1.0", "dbl:3ff0000000000000", ""},
      {"1e2", "dbl:4059000000000000", ""},
      {"1E+2", "dbl:4059000000000000", ""},
      {"-1.5e-3", "dbl:bf589374bc6a7efa", ""},
      {"0.1", "dbl:3fb999999999999a", ""},
      {"1e999", "dbl:7fefffffffffffff", ""},  // out of range: the extraction's limit
      {"-1e-99999", "dbl:8000000000000000", ""},
      {"0e99999", "dbl:0000000000000000", ""},
      {"-0e5", "dbl:8000000000000000", ""},
      {"1e0000000000000000000000022", "dbl:4480f0cf064dd592", ""},
      {"9007199254740993.0", "dbl:4340000000000000", ""},  // 2^53 + 1 rounds to even
      {"4.9406564584124654e-324", "dbl:0000000000000001", ""},
      {"012", "i32:0", "12"},
      {"-01", "i32:0", "1"},
      {"1.5.3", "dbl:3ff8000000000000", ".3"},
      {"+1", kUnchanged, nullptr},
      {"1.", kUnchanged, ""},
      {"1.e3", kUnchanged, nullptr},
      {".5", kUnchanged, nullptr},
      {"-", kUnchanged, ""},
      {"- 1", kUnchanged, nullptr},
      {"1e", kUnchanged, ""},
      {"1e+", kUnchanged, ""},
      {"1eE2", kUnchanged, nullptr},
      {"Infinity", kUnchanged, nullptr},
      {"[-]", kUnchanged, nullptr},
  });
}

TEST(ReadJson, StringsAndEscapes) {
  RunTable({
      {"\"\"", "str:", ""},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "str:225c2f080c0a0d09", ""},
      {"\"\\u00e9\"", "str:c3a9", ""},
      {"\"\\u00E9\\u0041\\u07ff\\u0800\\uffff\"", "str:c3a941dfbfe0a080efbfbf", ""},
      {"\"\\u0000\"", "str:00", ""},
      {"\"\\ud83d\\ude00\"", "str:f09f9880", ""},
      {"\"\\uDBFF\\uDFFF\"", "str:f48fbfbf", ""},
      {"\"\\ude00\"", "str:edb880", ""},  // a low surrogate alone stands by itself
      {"\"\\ud83d\"", kUnchanged, nullptr},
      {"\"\\ud83dx\"", kUnchanged, nullptr},
      {"\"\\ud83d\\u0041\"", kUnchanged, nullptr},
      {"\"\\ud83d\\n\"", kUnchanged, nullptr},
      {"\"\\x\"", kUnchanged, nullptr},
      {"\"\\u00g0\"", kUnchanged, nullptr},
      {"\"\\u00\"", kUnchanged, nullptr},
      {"\"\\", kUnchanged, ""},
      {"\"abc", kUnchanged, ""},
      // Raw bytes, control and non-UTF-8 bytes included, pass unchanged.
      {std::string("\"\x01\n\xff\xc3\"", 6), "str:010affc3", ""},
      {std::string("\"a\0b\"", 5), "str:610062", ""},
  });
}

TEST(ReadJson, Literals) {
  RunTable({
      {"true", "true", ""},
      {"false", "false", ""},
      {"null", "null", ""},
      {"trueX", "true", "X"},
      {"nullnull", "null", "null"},
      {"tru", kUnchanged, ""},
      {"nul", kUnchanged, ""},
      {"nulL", kUnchanged, nullptr},
      {"True", kUnchanged, nullptr},
      {"[true false null]", "[true,false,null]", ""},
  });
}

TEST(ReadJson, EndOfInputSetsEofbitOnly) {
  {
    std::istringstream in("[1,");
    Value v = kSentinel;
    ReadJson(in, v);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(ValueDump(v, true), kUnchanged);
  }
  {
    std::istringstream in("[1] ");
    Value v;
    ReadJson(in, v);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(ValueDump(v, true), "[i32:1]");
  }
}

TEST(ReadJson, ReadsConsecutiveValuesFromOneStream) {
  std::istringstream in(" 1 [2]{\"a\":\"b\"}\"c\"");
  std::string dumps;
  for (int i = 0; i < 4; ++i) {
    Value v;
    ReadJson(in, v);
    dumps += ValueDump(v, true) + ";";
  }
  EXPECT_EQ(dumps, "i32:1;[i32:2];{61:str:62};str:63;");
}

TEST(ReadJson, StreamThatIsNotGoodIsNotRead) {
  std::istringstream in("1");
  in.setstate(std::ios_base::failbit);
  Value v = kSentinel;
  ReadJson(in, v);
  EXPECT_EQ(ValueDump(v, true), kUnchanged);
}

// A document with long texts, escapes, numbers of every form and nesting,
// read from sources that cut it everywhere, gives what the whole text gives
// and leaves the bytes after it.
TEST(ReadJson, ADocumentReadsAlikeFromEverySource) {
  std::string document = "{\"records\": [";
  for (int i = 0; i < 40; ++i) {
    document += "{\"id\": " + std::to_string(i * 7919) + ", \"offset\": -" + std::to_string(i * 104729LL + 2147483000LL) +
                ", \"weight\": " + std::to_string(i) + ".0625e-" + std::to_string(i % 5) +
                ", \"name\": \"record " + std::string(static_cast<std::size_t>(i), 'x') +
                " \\\"quoted\\\" \\u00e9\\ud83d\\ude00 tab\\t\", \"flags\": [true, false, null, 0, -0.5, 1e3]},\n";
  }
  document += "]}";
  const std::string text = document + " trailing";
  const ReadOutcome whole = Read(text);
  ASSERT_NE(whole.dump, kUnchanged);
  EXPECT_EQ(whole.rest, " trailing");
  for (int source : kSources) {
    SCOPED_TRACE("source " + std::to_string(source));
    const ReadOutcome r = Read(text, source);
    EXPECT_EQ(r.dump, whole.dump);
    EXPECT_EQ(r.rest, whole.rest);
  }
}

// Doubles of every shape (significands of 1 to 25 digits, with and without a
// fraction, exponents far beyond the exactly held powers of ten) read as
// from_chars reads them, bit for bit, from a whole text and byte-wise.
TEST(ReadJson, DoublesReadAsFromCharsReadsThem) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    const int count = 1 + static_cast<int>(rng() % 25);
    for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + rng() % 10);
    if (count > 1 && digits[0] == '0') digits[0] = '1' + static_cast<char>(rng() % 9);
    std::string text = (rng() & 1) != 0 ? "-" : "";
    const int point = static_cast<int>(rng() % static_cast<unsigned>(count + 1));
    text += point == 0 || point == count ? digits : digits.substr(0, point) + "." + digits.substr(point);
    if (point == 0 || point == count || (rng() & 1) != 0) {
      text += (rng() & 1) != 0 ? "e" : "E";
      const int exponent = static_cast<int>(rng() % 81) - 40;
      text += (exponent >= 0 && (rng() & 1) != 0 ? "+" : "") + std::to_string(exponent);
    }
    SCOPED_TRACE("input: " + text);
    double expected = 0;
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc());
    for (int source : {0, 1}) {
      // The comma lets the whole text be converted in place.
      EXPECT_EQ(Read(text + ",", source).dump, ValueDump(Value(expected), true)) << "source " << source;
    }
  }
}

// Integers of 1 to 22 digits, either sign, as from_chars reads them (with
// the limit kept beyond 64 bits), in the narrowest type, whole and byte-wise.
TEST(ReadJson, IntegersReadAsFromCharsReadsThem) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const int count = 1 + static_cast<int>(rng() % 22);
    std::string text = (rng() & 1) != 0 ? "-" : "";
    text += static_cast<char>('1' + rng() % 9);
    for (int k = 1; k < count; ++k) text += static_cast<char>('0' + rng() % 10);
    SCOPED_TRACE("input: " + text);
    Value expected;
    if (text[0] == '-') {
      int64_t n = std::numeric_limits<int64_t>::min();
      std::from_chars(text.data(), text.data() + text.size(), n);
      expected = n >= std::numeric_limits<int32_t>::min() ? Value(static_cast<int32_t>(n)) : Value(n);
    } else {
      uint64_t n = std::numeric_limits<uint64_t>::max();
      std::from_chars(text.data(), text.data() + text.size(), n);
      expected = n <= 0x7FFFFFFFu ? Value(static_cast<int32_t>(n))
                 : n <= 0xFFFFFFFFu ? Value(static_cast<uint32_t>(n))
                                    : Value(n);
    }
    for (int source : {0, 1}) {
      // The comma lets the whole text be converted in place.
      EXPECT_EQ(Read(text + ",", source).dump, ValueDump(expected, true)) << "source " << source;
    }
  }
}

std::string Nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(ReadJson, NestingIsBoundedWithoutExhaustingTheStack) {
  EXPECT_EQ(Read(Nested(kJsonMaxDepth, "[", "1", "]")).rest, "");
  EXPECT_NE(Read(Nested(kJsonMaxDepth, "[", "1", "]")).dump, kUnchanged);
  EXPECT_EQ(Read(Nested(kJsonMaxDepth + 1, "[", "1", "]")).dump, kUnchanged);
  EXPECT_NE(Read(Nested(kJsonMaxDepth, "{\"a\":", "1", "}")).dump, kUnchanged);
  EXPECT_EQ(Read(Nested(kJsonMaxDepth + 1, "{\"a\":", "1", "}")).dump, kUnchanged);
  EXPECT_EQ(Read(Nested(kJsonMaxDepth / 2 + 1, "[{\"a\":", "1", "}]")).dump, kUnchanged);
  EXPECT_EQ(Read(std::string(100000, '[')).dump, kUnchanged);
  EXPECT_EQ(Read(Nested(100000, "[", "", "]")).dump, kUnchanged);
}

}  // namespace
