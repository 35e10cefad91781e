/*
 * Exercises Value: which held type each constructor and factory picks, that Get<T> answers only
 * for the exact held type and reaches into lists and objects, and that copies are deep. It also
 * checks what every ValueTo* conversion returns for each kind of held value. Held types are read
 * through the ValueIs* predicates in kTests, which TrueTests joins into one string so a row states
 * the whole answer. Two further tests check that text conversions ignore the process-wide locale
 * and agree when many threads run them at once.
 */
#include "values/Value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "tests/values/ValueDump.h"

namespace {

using I32 = std::numeric_limits<int32_t>;
using U32 = std::numeric_limits<uint32_t>;
using I64 = std::numeric_limits<int64_t>;
using U64 = std::numeric_limits<uint64_t>;

// Which held-type tests answer true, as a bit set in the order of kTests.
const std::vector<std::pair<const char*, bool (*)(const Value&)>> kTests = {
    {"Null", ValueIsNull},     {"Bool", ValueIsBool},     {"Int32", ValueIsInt32},
    {"UInt32", ValueIsUInt32}, {"Int64", ValueIsInt64},   {"UInt64", ValueIsUInt64},
    {"Float", ValueIsFloat},   {"Double", ValueIsDouble}, {"LongDouble", ValueIsLongDouble},
    {"String", ValueIsString}, {"Object", ValueIsObject},
};

// Joins, in kTests order and with '+', the name of each predicate that answers true, then List
// when Get<ValueList> finds a list; if nothing matched it gives none. The constructor table
// expects single names, so each row also asserts that no second predicate answers true: a value
// accepted by both ValueIsInt32 and ValueIsUInt32 would yield Int32+UInt32 and fail.
std::string TrueTests(const Value& v) {
  std::string out;
  for (const auto& [name, test] : kTests) {
    if (test(v)) out += out.empty() ? name : std::string("+") + name;
  }
  if (v.Get<ValueList>() != nullptr) out += out.empty() ? "List" : "+List";
  return out.empty() ? "none" : out;
}

// Only its address is used, as a pointer that is not null for Value::Pointer.
int dummy;

// A float given to the constructor is held as Double, and only Value::Float keeps Float; short and
// unsigned char widen to the 32-bit type of the same signedness. A non-null pointer and
// Value::Nothing satisfy no predicate, while a null pointer counts as Null.
TEST(Value, ConstructorsPickTheHeldTypeByWidthAndSignedness) {
  const struct {
    const char* what;
    Value value;
    const char* held;
  } cases[] = {
      {"default", Value(), "Null"},
      {"nullptr", Value(nullptr), "Null"},
      {"string literal", Value("abc"), "String"},
      {"char* text", Value(const_cast<char*>("abc")), "String"},
      {"std::string", Value(std::string("abc")), "String"},
      {"string_view", Value(std::string_view("abc")), "String"},
      {"bool", Value(true), "Bool"},
      {"int", Value(5), "Int32"},
      {"short", Value(static_cast<short>(-5)), "Int32"},
      {"unsigned char", Value(static_cast<unsigned char>(5)), "UInt32"},
      {"unsigned", Value(5u), "UInt32"},
      {"int64_t", Value(int64_t{5}), "Int64"},
      {"long long", Value(5LL), "Int64"},
      {"unsigned long long", Value(5ULL), "UInt64"},
      {"uint64_t", Value(uint64_t{5}), "UInt64"},
      {"float widened", Value(1.5f), "Double"},
      {"double", Value(1.5), "Double"},
      {"list", Value(ValueList{1, 2}), "List"},
      {"object", Value(ValueMap{{"a", 1}}), "Object"},
      {"Float factory", Value::Float(1.5f), "Float"},
      {"LongDouble factory", Value::LongDouble(1.5L), "LongDouble"},
      {"non-null pointer", Value::Pointer(&dummy), "none"},
      {"null pointer", Value::Pointer(nullptr), "Null"},
      {"nothing", Value::Nothing(), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrueTests(c.value), c.held) << c.what;
}

// An int32_t value gives no pointer for int64_t, uint32_t or double, so callers must ask for the
// exact held type; likewise a value built from a float answers only to double.
TEST(Value, TypedAccessorAnswersForTheExactTypeOnly) {
  Value n(int32_t{7});
  ASSERT_NE(n.Get<int32_t>(), nullptr);
  EXPECT_EQ(*n.Get<int32_t>(), 7);
  EXPECT_EQ(n.Get<int64_t>(), nullptr);
  EXPECT_EQ(n.Get<uint32_t>(), nullptr);
  EXPECT_EQ(n.Get<double>(), nullptr);

  Value d = Value::LongDouble(2.5L);
  EXPECT_EQ(d.Get<double>(), nullptr);
  ASSERT_NE(d.Get<long double>(), nullptr);
  EXPECT_EQ(*d.Get<long double>(), 2.5L);

  Value f(1.25f);
  ASSERT_NE(f.Get<double>(), nullptr);
  EXPECT_EQ(f.Get<float>(), nullptr);

  // The accessor reaches into lists and objects and may change them.
  Value list(ValueList{1, "x"});
  list.Get<ValueList>()->push_back(Value(true));
  // The pushed true shows up as the third element of the dump, so the pointer from Get reaches the
  // list held inside the value.
  EXPECT_EQ(ValueDump(list, true), "[i32:1,str:78,true]");
}

TEST(Value, CopiesAreDeepAndAssignmentReplaces) {
  Value original(ValueMap{{"list", ValueList{1, ValueMap{{"k", "v"}}}}});
  Value copy = original;
  (*copy.Get<ValueMap>())["list"].Get<ValueList>()->clear();
  // Clearing the list reached through the copy left the original's nested list and map untouched,
  // which is what makes the copy deep.
  EXPECT_EQ(ValueDump(original), "{6c697374:[int:1,{6b:str:76}]}");
  EXPECT_EQ(ValueDump(copy), "{6c697374:[]}");

  // Assigning a value of another held type replaces the old content outright.
  copy = Value("text");
  EXPECT_TRUE(ValueIsString(copy));
  copy = original;
  EXPECT_EQ(ValueDump(copy), ValueDump(original));
}

// Expected results of every conversion for one held value.
struct Row {
  const char* what;
  Value value;
  bool b;
  int32_t i32;
  uint32_t u32;
  int64_t i64;
  uint64_t u64;
  float f;
  double d;
  std::string s;
};

// NaN compares unequal even to itself, so two NaNs count as the same here; every other pair,
// infinities included, must compare equal.
bool SameFloat(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Rows show the rules the conversions keep. Integer sources narrow by keeping low bits, so 2^32+5
// gives 5 for both 32-bit results. Doubles truncate toward zero, so -2.9 gives -2, and 4294967294
// as uint32. Doubles beyond int32 saturate, yet 1e10 as uint32 is 1410065408, the remainder of
// 1e10 by 2^32. Text is read from its start, so ' 42abc' gives 42 and '1e3' gives 1 as an integer
// but 1000 as a double; '1e' gives a double of 0. Only '0', 'false' and empty text convert to
// false.
TEST(ValueConversions, EveryHeldTypeAgainstEveryConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float finf = std::numeric_limits<float>::infinity();
  const double two63 = 9223372036854775808.0;
  const Row rows[] = {
      // what, value, bool, int32, uint32, int64, uint64, float, double, string
      {"null marker", Value(), false, 0, 0, 0, 0, 0, 0, "null"},
      {"nothing", Value::Nothing(), true, 0, 0, 0, 0, 0, 0, ""},
      {"non-null pointer", Value::Pointer(&dummy), true, 0, 0, 0, 0, 0, 0, ""},
      {"held float", Value::Float(1.5f), true, 0, 0, 0, 0, 0, 0, ""},
      {"true", Value(true), true, 1, 1, 1, 1, 1, 1, "true"},
      {"false", Value(false), false, 0, 0, 0, 0, 0, 0, "false"},
      {"int32 -1", Value(-1), true, -1, U32::max(), -1, U64::max(), -1, -1, "-1"},
      {"int32 0", Value(0), false, 0, 0, 0, 0, 0, 0, "0"},
      {"uint32 max", Value(U32::max()), true, -1, U32::max(), 4294967295, 4294967295,
       4294967296.0f, 4294967295.0, "4294967295"},
      {"int64 min", Value(I64::min()), true, 0, 0, I64::min(), 9223372036854775808ULL,
       -9223372036854775808.0f, -two63, "-9223372036854775808"},
      {"int64 2^32+5", Value(int64_t{4294967301}), true, 5, 5, 4294967301, 4294967301,
       4294967301.0f, 4294967301.0, "4294967301"},
      {"uint64 max", Value(U64::max()), true, -1, U32::max(), -1, U64::max(),
       18446744073709551616.0f, 18446744073709551616.0, "18446744073709551615"},
      {"uint64 2^63", Value(uint64_t{9223372036854775808ULL}), true, 0, 0, I64::min(),
       9223372036854775808ULL, 9223372036854775808.0f, two63, "9223372036854775808"},
      {"2.9", Value(2.9), true, 2, 2, 2, 2, 2.9f, 2.9, "2.9"},
      {"-2.9", Value(-2.9), true, -2, 4294967294u, -2, U64::max() - 1, -2.9f, -2.9, "-2.9"},
      {"-1.0", Value(-1.0), true, -1, U32::max(), -1, U64::max(), -1, -1, "-1"},
      {"0.0", Value(0.0), false, 0, 0, 0, 0, 0, 0, "0"},
      {"1e10", Value(1e10), true, I32::max(), 1410065408u, 10000000000, 10000000000, 1e10f,
       1e10, "1e+10"},
      {"1e19", Value(1e19), true, I32::max(), U32::max(), I64::max(), 10000000000000000000ULL,
       1e19f, 1e19, "1e+19"},
      {"1e300", Value(1e300), true, I32::max(), U32::max(), I64::max(), U64::max(), finf, 1e300,
       "1e+300"},
      {"-1e300", Value(-1e300), true, I32::min(), 0, I64::min(), 9223372036854775808ULL, -finf,
       -1e300, "-1e+300"},
      {"NaN", Value(nan), true, 0, 0, 0, 0, static_cast<float>(nan), nan, "null"},
      {"+inf", Value(inf), true, I32::max(), U32::max(), I64::max(), U64::max(), finf, inf, "inf"},
      {"-inf", Value(-inf), true, I32::min(), 0, I64::min(), 9223372036854775808ULL, -finf, -inf,
       "-inf"},
      {"long double 2.5", Value::LongDouble(2.5L), true, 2, 2, 2, 2, 2.5f, 2.5, "2.5"},
      {"long double -1", Value::LongDouble(-1.0L), true, -1, U32::max(), -1, U64::max(), -1, -1,
       "-1"},
      {"long double NaN", Value::LongDouble(std::numeric_limits<long double>::quiet_NaN()), true,
       0, 0, 0, 0, static_cast<float>(nan), nan, "nan"},
      {"text ' 42abc'", Value(" 42abc"), true, 42, 42, 42, 42, 42, 42, " 42abc"},
      {"text 1e3", Value("1e3"), true, 1, 1, 1, 1, 1000, 1000, "1e3"},
      {"text 1e (no exponent digits)", Value("1e"), true, 1, 1, 1, 1, 0, 0, "1e"},
      {"text -7", Value("-7"), true, -7, 4294967289u, -7, U64::max() - 6, -7, -7, "-7"},
      {"text +5", Value("+5"), true, 5, 5, 5, 5, 5, 5, "+5"},
      {"text vertical tab 5", Value("\v5"), true, 5, 5, 5, 5, 5, 5, "\v5"},
      {"text 3", Value("3"), true, 3, 3, 3, 3, 3, 3, "3"},
      {"text abc", Value("abc"), true, 0, 0, 0, 0, 0, 0, "abc"},
      {"text inf", Value("inf"), true, 0, 0, 0, 0, 0, 0, "inf"},
      {"text 0x10", Value("0x10"), true, 0, 0, 0, 0, 0, 0, "0x10"},
      {"text 0", Value("0"), false, 0, 0, 0, 0, 0, 0, "0"},
      {"text false", Value("false"), false, 0, 0, 0, 0, 0, 0, "false"},
      {"empty text", Value(""), false, 0, 0, 0, 0, 0, 0, ""},
      {"text False", Value("False"), true, 0, 0, 0, 0, 0, 0, "False"},
      {"text no", Value("no"), true, 0, 0, 0, 0, 0, 0, "no"},
      {"text 00", Value("00"), true, 0, 0, 0, 0, 0, 0, "00"},
      {"text ' 0'", Value(" 0"), true, 0, 0, 0, 0, 0, 0, " 0"},
      // Out of range texts keep what the stream extraction gives: its limits.
      {"text 99999999999", Value("99999999999"), true, I32::max(), U32::max(), 99999999999,
       99999999999, 99999999999.0f, 99999999999.0, "99999999999"},
      {"text 1e999", Value("1e999"), true, 1, 1, 1, 1, std::numeric_limits<float>::max(),
       std::numeric_limits<double>::max(), "1e999"},
      {"list", Value(ValueList{1, "a/b"}), true, 0, 0, 0, 0, 0, 0, "[1,a/b]"},
      {"empty list", Value(ValueList{}), true, 0, 0, 0, 0, 0, 0, "[]"},
      {"object", Value(ValueMap{{"k/1", "v"}, {"a", ValueList{}}}), true, 0, 0, 0, 0, 0, 0,
       "{a:[],k/1:v}"},
  };
  // SCOPED_TRACE adds the row name to any failure, since all eight checks share one loop.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ValueToBool(r.value), r.b);
    EXPECT_EQ(ValueToInt32(r.value), r.i32);
    EXPECT_EQ(ValueToUInt32(r.value), r.u32);
    EXPECT_EQ(ValueToInt64(r.value), r.i64);
    EXPECT_EQ(ValueToUInt64(r.value), r.u64);
    EXPECT_PRED2(SameFloat, ValueToFloat(r.value), r.f);
    EXPECT_PRED2(SameFloat, ValueToDouble(r.value), r.d);
    EXPECT_EQ(ValueToString(r.value), r.s);
  }
}

TEST(ValueConversions, TextConversionsIgnoreTheGlobalLocale) {
  // A locale that writes and reads 1.234,5 would turn "1.5" into 1 or 15.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // std::locale::global returns the locale it replaces, and the new locale owns the facet
  // allocated here. The old locale is put back right after the three conversions, before any
  // check, so later tests run under it.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const double d = ValueToDouble(Value("1.5"));
  const int32_t n = ValueToInt32(Value("1.234"));
  const std::string s = ValueToString(Value(ValueList{1234567, 1.5}));
  std::locale::global(previous);
  EXPECT_EQ(d, 1.5);
  // 1 from '1.234' and 1234567 written with no separators show that neither reading nor writing
  // used this locale's grouping.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s, "[1234567,1.5]");
}

TEST(ValueConversions, ConcurrentTextConversionsAreIndependent) {
  // Each thread keeps its own extraction stream.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // Each thread converts its own text, for example '3007' for t = 3, 2000 times; the counter is
    // atomic because every thread may add to it.
    threads.emplace_back([t, &wrong] {
      const Value text(std::to_string(t * 1000 + 7));
      for (int i = 0; i < 2000; ++i) {
        if (ValueToInt32(text) != t * 1000 + 7) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
