#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "tests/values/ValueDump.h"
#include "values/Json.h"

namespace {

// Random values of every type the reader can produce, with arbitrary bytes in
// texts and keys (zero bytes included). Doubles are finite and never an
// integral value below 1e17 nor -0.0: those legitimately come back as
// integers.
class RandomValues {
 public:
  explicit RandomValues(uint64_t seed) : rng_(seed) {}

  Value Make(int depth) {
    const int kind = Pick(depth >= 6 ? 8 : 10);
    switch (kind) {
      case 0: return Value();
      case 1: return Value(Pick(2) == 0);
      case 2: return Value(static_cast<int32_t>(rng_()));
      case 3: return Value(static_cast<uint32_t>(0x80000000u | rng_()));
      case 4: return Value(static_cast<int64_t>(rng_() | 0x8000000000000000ULL));
      case 5: return Value(static_cast<uint64_t>(rng_() | 0x100000000ULL));
      case 6: return Value(Double());
      case 7: return Value(Text());
      case 8: {
        ValueList list;
        for (int i = Pick(5); i > 0; --i) list.push_back(Make(depth + 1));
        return Value(std::move(list));
      }
      default: {
        ValueMap object;
        for (int i = Pick(5); i > 0; --i) object[Text()] = Make(depth + 1);
        return Value(std::move(object));
      }
    }
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  double Double() {
    for (;;) {
      double d;
      if (Pick(2) == 0) {
        const uint64_t bits = rng_();
        std::memcpy(&d, &bits, sizeof d);
      } else {
        d = std::ldexp(static_cast<double>(rng_() % 2000000) - 1e6, Pick(80) - 40);
      }
      if (!std::isfinite(d) || d == 0.0 || (std::floor(d) == d && std::fabs(d) < 1e17)) continue;
      return d;
    }
  }

  std::string Text() {
    std::string s(static_cast<std::size_t>(Pick(12)), '\0');
    for (char& c : s) c = static_cast<char>(Pick(4) == 0 ? Pick(256) : 'a' + Pick(26));
    return s;
  }

  std::mt19937_64 rng_;
};

Value ReadBack(const std::string& text) {
  std::istringstream in(text);
  Value v = Value::Nothing();
  ReadJson(in, v);
  EXPECT_EQ(in.rdbuf()->sgetc(), EOF) << "unread bytes after: " << text;
  return v;
}

TEST(JsonRoundTrip, CompactAndPrettyTextsReadBack) {
  RandomValues random(20240611);
  for (int i = 0; i < 2000; ++i) {
    const Value v = random.Make(0);
    const std::string compact = ValueToJson(v, i % 2 == 0, false);
    const std::string pretty = ValueToJson(v, i % 2 == 0, true);
    ASSERT_FALSE(compact.empty());
    // Compact text is stable through a read (doubles keep six digits).
    EXPECT_EQ(ValueToJson(ReadBack(compact), i % 2 == 0, false), compact);
    // Pretty text loses nothing: every double comes back bit for bit.
    EXPECT_EQ(ValueDump(ReadBack(pretty)), ValueDump(v)) << pretty;
    // The display form of what was read equals that of the original.
    EXPECT_EQ(ValueToString(ReadBack(pretty)), ValueToString(v));
  }
}

}  // namespace
