/*
 * Checks WriteJson and its wrappers ValueToJson, ValueToString and the stream operator against
 * exact expected texts. Each golden case pairs a Value with a Form (quoting, slash escaping,
 * indent). Written writes it into a string stream, and RunGolden compares both the text and
 * WriteJson's returned flag. Further tests pin how often pretty output flushes, agreement between
 * the stream and text forms, and number formatting that follows the stream's flags but not its
 * locale. The last group checks that pretty doubles take the fewest digits, from six up, that
 * ReadJson reads back exactly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "values/Json.h"

namespace {

// Only its address is used, as a non-null pointer value the writer refuses.
int dummy;

const Value kExample(ValueMap{
    {"configuration",
     ValueMap{{"camera_mode", "QVGA"}, {"screen_calibration", ValueList{-200.0, 50.5}}}}});

// The three settings WriteJson takes after the stream, in that order.
struct Form {
  // False gives the display form, where texts and keys are written raw without quotes.
  bool quoted;
  // Whether '/' in texts and keys becomes "\/".
  bool escapeSlash;
  // As the layout cases show, even values give the pretty layout with the magnitude as the
  // starting indent in spaces. A positive value also begins with a line break, and a negative one
  // begins in place. Odd values such as -1, 1 and 7 give the compact layout.
  int indent;
};
constexpr Form kCompact{true, true, -1};
// Pretty keeps slashes unescaped and, per NumbersAndScalars, writes null for every non-finite
// number.
constexpr Form kPretty{true, false, 0};
constexpr Form kDisplay{false, true, -1};

struct Golden {
  const char* what;
  Value value;
  Form form;
  std::string expected;
  // False only for the cases whose value at the top is a type the writer refuses.
  bool returns = true;
};

// Text written before a false return stays in the result, so a refused value is expected to give
// both an empty text and false.
std::string Written(const Value& v, Form f, bool* returned = nullptr) {
  std::ostringstream out;
  const bool r = WriteJson(v, out, f.quoted, f.escapeSlash, f.indent);
  if (returned != nullptr) *returned = r;
  return out.str();
}

void RunGolden(const std::vector<Golden>& cases) {
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.what);
    bool returned = false;
    EXPECT_EQ(Written(g.value, g.form, &returned), g.expected);
    EXPECT_EQ(returned, g.returns);
  }
}

TEST(WriteJson, LayoutOfTheThreeForms) {
  // In pretty form each member sits on its own line, two spaces deeper than its container. Commas
  // stay at line ends and keys are followed by ": ". An empty list or object still breaks its
  // line, as "[\n]" shows.
  RunGolden({
      {"example pretty", kExample, kPretty,
       "{\n"
       "  \"configuration\": {\n"
       "    \"camera_mode\": \"QVGA\",\n"
       "    \"screen_calibration\": [\n"
       "      -200,\n"
       "      50.5\n"
       "    ]\n"
       "  }\n"
       "}"},
      {"example compact", kExample, kCompact,
       "{\"configuration\":{\"camera_mode\":\"QVGA\",\"screen_calibration\":[-200,50.5]}}"},
      {"example display", kExample, kDisplay,
       "{configuration:{camera_mode:QVGA,screen_calibration:[-200,50.5]}}"},
      {"any odd indent is compact", kExample, {true, true, 7},
       "{\"configuration\":{\"camera_mode\":\"QVGA\",\"screen_calibration\":[-200,50.5]}}"},
      {"display ignores the indent", ValueList{1, ValueList{2}}, {false, true, 0}, "[1,[2]]"},
      {"empty list member", ValueMap{{"a", ValueList{}}}, kPretty, "{\n  \"a\": [\n  ]\n}"},
      {"nested lists", ValueList{ValueList{1}}, kPretty, "[\n  [\n    1\n  ]\n]"},
      {"empty list", ValueList{}, kPretty, "[\n]"},
      {"empty object", ValueMap{}, kPretty, "{\n}"},
      {"scalar", Value(5), kPretty, "5"},
      {"positive indent starts a line", ValueList{1}, {true, true, 2}, "\n  [\n    1\n  ]"},
      {"negative indent starts in place", ValueList{1}, {true, true, -2}, "[\n    1\n  ]"},
      {"objects in a list", ValueList{ValueMap{{"k", 1}}, ValueMap{}}, kPretty,
       "[\n  {\n    \"k\": 1\n  },\n  {\n  }\n]"},
  });
}

TEST(WriteJson, TextsAndEscapes) {
  // Only the quoted forms escape. Display writes every byte raw, including quotes, newlines and
  // zero bytes, so its text is not always valid JSON.
  RunGolden({
      {"slash escaped", Value("a/b"), kCompact, "\"a\\/b\""},
      {"slash kept", Value("a/b"), {true, false, -1}, "\"a/b\""},
      {"slash in a key", ValueMap{{"k/1", "v/2"}}, kCompact, "{\"k\\/1\":\"v\\/2\"}"},
      {"slash in a key, pretty", ValueMap{{"k/1", 1}}, kPretty, "{\n  \"k/1\": 1\n}"},
      {"short escapes", Value("\b\t\n\f\r\"\\"), kCompact, "\"\\b\\t\\n\\f\\r\\\"\\\\\""},
      {"other bytes unchanged", Value("\x01\x1f\x7f\xff\xc3\xa9"), kCompact,
       "\"\x01\x1f\x7f\xff\xc3\xa9\""},
      // A zero byte must not cut the text: "a\0b" and "a\0c" are different.
      {"zero byte quoted", Value(std::string("a\0b", 3)), kCompact, "\"a\\u0000b\""},
      {"zero byte in a key", ValueMap{{std::string("\0", 1), 1}}, kCompact, "{\"\\u0000\":1}"},
      {"zero byte display", Value(std::string("a\0b", 3)), kDisplay, std::string("a\0b", 3)},
      {"display writes raw bytes", ValueMap{{"\"k\"", "x\ny"}}, kDisplay, "{\"k\":x\ny}"},
  });
}

TEST(WriteJson, NumbersAndScalars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const long double linf = std::numeric_limits<long double>::infinity();
  // Compact writes doubles as a stream does with six significant digits, so 123456.7 becomes
  // 123457 and 1234567.0 becomes 1.23457e+06. A double NaN becomes null while infinities stay inf.
  // A long double NaN is written as nan. Pretty writes null for every non-finite number, long
  // double included.
  RunGolden({
      {"doubles, six digits",
       ValueList{0.1, 2.0, 2e6, 1e-7, 100000.0, 0.0001, 1e-5, 123456.7, -0.0, 1234567.0},
       kCompact, "[0.1,2,2e+06,1e-07,100000,0.0001,1e-05,123457,-0,1.23457e+06]"},
      {"NaN and infinities", ValueList{nan, inf, -inf}, kCompact, "[null,inf,-inf]"},
      {"infinities in display", ValueList{inf, -inf}, kDisplay, "[inf,-inf]"},
      {"integer limits",
       ValueList{std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(),
                 std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max()},
       kCompact, "[-2147483648,4294967295,-9223372036854775808,18446744073709551615]"},
      {"bool and null", ValueList{true, false, Value()}, kCompact, "[true,false,null]"},
      {"long double", ValueList{Value::LongDouble(2.5L), Value::LongDouble(std::nanl(""))},
       kCompact, "[2.5,nan]"},
      // The settings-file form: what the reader can read, every digit kept.
      {"pretty non-finite", ValueList{nan, inf, -inf, Value::LongDouble(linf)}, kPretty,
       "[\n  null,\n  null,\n  null,\n  null\n]"},
      {"pretty full precision", ValueList{1234567.0, 1.0 / 3, 0.1, 2e6}, kPretty,
       "[\n  1234567,\n  0.3333333333333333,\n  0.1,\n  2e+06\n]"},
  });
}

TEST(WriteJson, UnwritableTypes) {
  // A refused member leaves an empty slot between its separators, as "[1,,2]" shows, while the
  // write as a whole still returns true.
  RunGolden({
      {"float", Value::Float(1.5f), kCompact, "", false},
      {"non-null pointer", Value::Pointer(&dummy), kCompact, "", false},
      {"nothing", Value::Nothing(), kPretty, "", false},
      {"nothing in display", Value::Nothing(), kDisplay, "", false},
      {"inside a list", ValueList{1, Value::Nothing(), 2}, kCompact, "[1,,2]"},
      {"inside a pretty list", ValueList{1, Value::Float(1), 2}, kPretty, "[\n  1,,\n  2\n]"},
      {"inside an object", ValueMap{{"a", Value::Pointer(&dummy)}, {"b", 1}}, kCompact,
       "{\"a\":,\"b\":1}"},
  });
  // The text wrappers give an empty string for a refused value.
  EXPECT_EQ(ValueToJson(Value::Nothing(), true, false), "");
  EXPECT_EQ(ValueToString(Value::Float(1.5f)), "");
}

TEST(WriteJson, StreamAndTextFormsAgree) {
  const Value values[] = {kExample, Value(ValueList{1.5, "x/y", ValueMap{}}), Value(-7)};
  for (const Value& v : values) {
    // Indent 0 without slash escaping matches ValueToJson with its second argument false and its
    // third true. Odd indent 1 matches the compact form with escaped slashes.
    EXPECT_EQ(Written(v, {true, false, 0}), ValueToJson(v, false, true));
    EXPECT_EQ(Written(v, {true, true, 1}), ValueToJson(v, true, false));
    std::ostringstream out;
    // The stream operator writes the compact, slash-escaping form.
    out << v;
    EXPECT_EQ(out.str(), ValueToJson(v, true, false));
  }
  EXPECT_NE(ValueToJson(kExample, true, true), ValueToJson(kExample, true, false));
}

TEST(WriteJson, PrettyLineBreaksFlushTheStream) {
  struct CountingBuffer : std::stringbuf {
    int syncs = 0;
    int sync() override {
      ++syncs;
      return std::stringbuf::sync();
    }
  };
  CountingBuffer buffer;
  std::ostream out(&buffer);
  WriteJson(ValueList{1, 2}, out, true, true, 0);
  EXPECT_EQ(buffer.str(), "[\n  1,\n  2\n]");
  // "[\n  1,\n  2\n]" has three line breaks and three syncs, one flush per break. The compact
  // write below has no breaks and no syncs.
  EXPECT_EQ(buffer.syncs, 3);
  buffer.syncs = 0;
  WriteJson(ValueList{1, 2}, out, true, true, 1);
  EXPECT_EQ(buffer.syncs, 0);
}

TEST(WriteJson, LargeOutputReachesTheStreamWhole) {
  ValueList big;
  // Each of the 20000 texts holds a slash to escape, which makes an output of some hundreds of
  // kilobytes. The stream text must equal ValueToJson's in both forms.
  for (int i = 0; i < 20000; ++i) big.push_back(Value("item/" + std::to_string(i)));
  const Value v(std::move(big));
  EXPECT_EQ(Written(v, kCompact), ValueToJson(v, true, false));
  EXPECT_EQ(Written(v, {true, false, 0}), ValueToJson(v, false, true));
}

// Stream output follows the caller's number formatting (flags and precision),
// never a locale's punctuation.
TEST(WriteJson, FollowsStreamFormattingButNotItsLocale) {
  std::ostringstream hex;
  // Only the signed types follow std::hex: the int and the int64_t become ff, while 255u stays
  // decimal.
  hex << std::hex << Value(ValueList{255, 255u, int64_t{255}});
  EXPECT_EQ(hex.str(), "[ff,255,255]");

  std::ostringstream precise;
  precise.precision(3);
  precise << Value(ValueList{3.14159, 1234.5});
  // Precision 3 means three significant digits, so 1234.5 becomes 1.23e+03.
  EXPECT_EQ(precise.str(), "[3.14,1.23e+03]");

  // A numpunct facet with ',' as the decimal point and '.' grouping by threes. If it were used,
  // 1234567 would appear as 1.234.567 and 1.5 as 1,5.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale comma(std::locale::classic(), new CommaDecimal);
  std::ostringstream local;
  local.imbue(comma);
  local << Value(ValueList{1234567, 1.5, Value::LongDouble(2.5L)});
  EXPECT_EQ(local.str(), "[1234567,1.5,2.5]");
  local.str("");
  // After the text is reset, the precision still applies under the imbued locale, and the point
  // stays '.'.
  local.precision(3);
  local << Value(1234.5);
  EXPECT_EQ(local.str(), "1.23e+03");

  // Making the comma locale global checks that ValueToJson and ReadJson ignore it too. The old
  // locale is restored before the checks, so later tests run under it.
  const std::locale previous = std::locale::global(comma);
  const std::string json = ValueToJson(Value(ValueList{1234567, 1.5}), true, true);
  std::istringstream in("[1.5, 2]");
  Value read;
  ReadJson(in, read);
  std::locale::global(previous);
  EXPECT_EQ(json, "[\n  1234567,\n  1.5\n]");
  EXPECT_EQ(ValueToJson(read, true, false), "[1.5,2]");
}

TEST(WriteJson, PrettyDoublesReadBackExactly) {
  const double values[] = {1234567.0, 0.1234567, 1.0 / 3, DBL_MAX, -DBL_MAX, 5e-324, DBL_MIN,
                           1e17,      -200.0,    50.5,    0.1,     1e300,    -2.5e-300};
  // Integral values such as -200 come back as integers, so ValueToDouble turns whatever was read
  // into a double before comparing.
  for (double d : values) {
    SCOPED_TRACE(d);
    std::istringstream in(ValueToJson(Value(d), false, true));
    Value back;
    ReadJson(in, back);
    EXPECT_EQ(ValueToDouble(back), d);
  }
  // Six digits that already hold the value keep the six-digit text.
  EXPECT_EQ(ValueToJson(ValueList{-200.0, 50.5, 0.1}, false, true), "[\n  -200,\n  50.5,\n  0.1\n]");
}

// The pretty text of a double is the fewest significant digits, from six up,
// that read back to it: checked against trying every precision in turn, over
// random bit patterns and the values around powers of two, where the gaps to
// the neighbours differ.
TEST(WriteJson, PrettyDoublesUseTheFewestDigitsFromSixThatReadBack) {
  // Tries general to_chars at precision 6, 7 and up, and takes the first text that from_chars
  // reads back to d. For 1.0/3, six digits give 0.333333, which reads back differently, so
  // "0.3333333333333333" is due. Seventeen significant digits are always enough for a double, so
  // the loop ends there at the latest.
  auto expected = [](double d) {
    for (int precision = 6;; ++precision) {
      // Room for a sign, 17 digits, a point and an exponent such as e-308.
      char digits[40];
      auto r = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, precision);
      double back = 0;
      std::from_chars(digits, r.ptr, back);
      if (back == d || precision >= 17) return std::string(digits, r.ptr);
    }
  };
  std::vector<double> values;
  std::mt19937_64 rng(99);
  while (values.size() < 20000) {
    double d = 0;
    const uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
    // Random bit patterns include NaNs and infinities, which have no digits to compare.
    if (std::isfinite(d)) values.push_back(d);
  }
  // Every power of two from the smallest subnormal to 2^1023, with its neighbours below and above.
  // At a power of two the gap below is half the gap above.
  for (int e = -1074; e <= 1023; ++e) {
    const double power = std::ldexp(1.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, HUGE_VAL));
  }
  for (double d : {0.0, -0.0, 100.0, 123000000.0, 1e22, 1e23, 0.000123, 9007199254740993.0, DBL_MAX}) values.push_back(d);
  int mismatches = 0;
  for (double d : values) {
    const std::string text = ValueToJson(Value(d), false, true);
    // Only the first five mismatches are reported, but every one is counted.
    if (text != expected(d) && ++mismatches <= 5) ADD_FAILURE() << text << " where " << expected(d) << " is due";
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(WriteJson, CompactTextTellsDifferentValuesApart) {
  // Pairs that differ by a byte after a zero, by the sign of infinity, by type (integer against
  // text) and by container kind.
  const Value pairs[][2] = {
      {Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3))},
      {Value(std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity())},
      {Value(1), Value("1")},
      {Value(ValueList{}), Value(ValueMap{})},
  };
  for (const auto& p : pairs) {
    EXPECT_NE(ValueToJson(p[0], true, false), ValueToJson(p[1], true, false));
  }
  // Digits beyond the sixth are not told apart, as comparisons expect.
  EXPECT_EQ(ValueToJson(Value(1.0000001), true, false), ValueToJson(Value(1.0), true, false));
}

}  // namespace
