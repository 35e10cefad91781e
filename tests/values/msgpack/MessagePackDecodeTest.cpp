// The writer's output read back by an independent decoder (msgpack-c), over
// the conformance suite and over random values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/values/ValueDump.h"
#include "tests/values/msgpack/MsgpackDump.h"
#include "values/Json.h"
#include "values/MessagePack.h"

namespace {

namespace fs = std::filesystem;

fs::path SuitePath() {
  // The suite file lies under the directory that the VORN_CONFORMANCE_DIR macro names at build
  // time.
  return fs::path(VORN_CONFORMANCE_DIR) / "msgpack" / "msgpack-test-suite.json";
}

// "cd-01-00" -> lower-case hex without separators, as msgpack_dump::Hex gives.
std::string Compact(const std::string& listed) {
  std::string out;
  for (char c : listed) {
    if (c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Starting from Nothing, a failed read leaves Nothing, which ValueToJson writes as "". The suite
// test checks for that empty text.
Value ReadJsonText(const std::string& text) {
  std::istringstream in(text);
  Value v = Value::Nothing();
  ReadJson(in, v);
  return v;
}

// Every integer held type that can hold the integer `v` holds.
std::vector<Value> IntegerForms(const Value& v) {
  // Non-integer values give an empty list. Example: int32 -5 gives int32 -5 and int64 -5. uint64
  // 3000000000 gives uint32, int64 and uint64, but not int32.
  std::vector<Value> forms;
  bool negative = false;
  uint64_t magnitude = 0;  // |v|, or v when not negative
  if (const auto* n = v.Get<int32_t>()) {
    negative = *n < 0;
    // Widening to int64 before negating lets INT32_MIN's magnitude, 2147483648, be formed. The
    // unsigned subtraction from 0 yields |v| by wrapping.
    magnitude = negative ? 0 - static_cast<uint64_t>(int64_t{*n}) : static_cast<uint64_t>(*n);
  } else if (const auto* n = v.Get<int64_t>()) {
    negative = *n < 0;
    magnitude = negative ? 0 - static_cast<uint64_t>(*n) : static_cast<uint64_t>(*n);
  } else if (const auto* n = v.Get<uint32_t>()) {
    magnitude = *n;
  } else if (const auto* n = v.Get<uint64_t>()) {
    magnitude = *n;
  } else {
    return forms;
  }
  if (negative) {
    // Negating in unsigned arithmetic and casting gives back the negative value, so magnitude
    // 2147483648 becomes INT32_MIN.
    if (magnitude <= 2147483648u) forms.emplace_back(static_cast<int32_t>(0 - magnitude));
    if (magnitude <= 9223372036854775808u) forms.emplace_back(static_cast<int64_t>(0 - magnitude));
  } else {
    if (magnitude <= 2147483647u) forms.emplace_back(static_cast<int32_t>(magnitude));
    if (magnitude <= 4294967295u) forms.emplace_back(static_cast<uint32_t>(magnitude));
    if (magnitude <= 9223372036854775807u) forms.emplace_back(static_cast<int64_t>(magnitude));
    forms.emplace_back(magnitude);
  }
  return forms;
}

TEST(MessagePackDecode, ConformanceSuiteListsEveryFormAndDecodesToTheValue) {
  // The suite is part of the repository: without it the test fails.
  ASSERT_TRUE(fs::exists(SuitePath())) << "missing " << SuitePath();
  std::ifstream file(SuitePath(), std::ios::binary);
  Value suite;
  ReadJson(file, suite);
  const ValueMap* groups = suite.Get<ValueMap>();
  ASSERT_NE(groups, nullptr) << "the suite does not read as a JSON object";

  int checked = 0;
  int skipped = 0;
  for (const auto& [group, entries] : *groups) {
    const ValueList* list = entries.Get<ValueList>();
    ASSERT_NE(list, nullptr) << group;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const ValueMap& entry = *(*list)[i].Get<ValueMap>();
      const std::string where = group + " #" + std::to_string(i);
      // Binary, timestamp and extension values have no Value form.
      if (entry.count("binary") || entry.count("timestamp") || entry.count("ext")) {
        ++skipped;
        continue;
      }
      Value value = Value::Nothing();
      if (auto big = entry.find("bignum"); big != entry.end()) {
        // A bignum entry holds its number as JSON text, so ReadJson gives it the narrowest integer
        // type that holds it.
        value = ReadJsonText(*big->second.Get<std::string>());
      } else {
        // The value is taken from whichever of these keys is present; if several were, the last
        // one in this list would win.
        for (const char* kind : {"nil", "bool", "number", "string", "array", "map"}) {
          if (auto m = entry.find(kind); m != entry.end()) value = m->second;
        }
      }
      ASSERT_NE(ValueToJson(value, true, false), "") << where << ": no value";

      std::set<std::string> listed;
      for (const Value& form : *entry.at("msgpack").Get<ValueList>()) {
        listed.insert(Compact(*form.Get<std::string>()));
      }
      std::vector<Value> candidates = IntegerForms(value);
      if (candidates.empty()) candidates.push_back(value);
      // Every integer type that can hold the value must write one of the listed byte forms. The
      // decoded dump is compared with ValueDump without its type flag, so all forms can match the
      // same text.
      for (const Value& candidate : candidates) {
        const std::string bytes = ValueToMessagePack(candidate);
        const std::string hex = msgpack_dump::Hex(bytes.data(), bytes.size());
        EXPECT_EQ(listed.count(hex), 1u)
            << where << " (" << ValueDump(candidate, true) << ") wrote " << hex;
        EXPECT_EQ(msgpack_dump::DecodeDump(bytes), ValueDump(value)) << where;
        ++checked;
      }
    }
  }
  // These counts pin the suite's contents: a changed suite file changes them.
  EXPECT_EQ(skipped, 29);
  EXPECT_GE(checked, 56);
}

// Random values of every held type, nested up to six levels, with sizes
// around the header boundaries and texts holding any byte.
class RandomValues {
 public:
  explicit RandomValues(uint32_t seed) : rng_(seed) {}

  Value Make(int depth) {
    const int kinds = depth >= 6 ? 9 : 11;
    switch (Pick(kinds)) {
      case 0:
        return Value();
      case 1:
        return Value(Pick(2) == 1);
      case 2:
        return Value(static_cast<int32_t>(Bits()));
      case 3:
        return Value(static_cast<uint32_t>(Bits()));
      case 4:
        return Value(static_cast<int64_t>(Bits()));
      case 5:
        return Value(Bits());
      case 6:
        return Value(Double());
      case 7:
      case 8:
        return Value(Text());
      case 9: {
        ValueList list;
        for (std::size_t n = Size(); n > 0; --n) list.push_back(Make(depth + 1));
        return Value(std::move(list));
      }
      default: {
        ValueMap object;
        for (std::size_t n = Size(); n > 0; --n) object[Text()] = Make(depth + 1);
        return Value(std::move(object));
      }
    }
  }

 private:
  // Uniform over 0 to n-1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Magnitudes spread over every width, so every integer form comes up.
  uint64_t Bits() {
    // Width 0 to 64. Width 64 takes all bits, because shifting 1 by 64 would be undefined. For
    // example, width 3 keeps the low three bits. Half the time the value is negated modulo 2^64,
    // so 5 becomes a pattern that the signed casts read as -5.
    const int width = Pick(65);
    const uint64_t bits = rng_();
    const uint64_t value = width == 64 ? bits : bits & ((uint64_t{1} << width) - 1);
    return Pick(2) == 1 ? 0 - value : value;
  }

  double Double() {
    // Cases 0 to 2 force infinity, negative zero and NaN. The remaining three take random bit
    // patterns, subnormals among them.
    switch (Pick(6)) {
      case 0:
        return std::numeric_limits<double>::infinity();
      case 1:
        return -0.0;
      case 2:
        return std::numeric_limits<double>::quiet_NaN();
      default: {
        uint64_t bits = rng_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
    }
  }

  std::size_t Size() {
    // 15, 16 and 17 straddle the largest array or map that MessagePack's fix formats hold, which
    // is 15.
    static const std::size_t kSizes[] = {0, 1, 2, 3, 15, 16, 17};
    return kSizes[Pick(7)];
  }

  std::string Text() {
    // 31 to 33 straddle fixstr's limit of 31 bytes, and 65535 and 65536 straddle the 16-bit
    // length's limit.
    static const std::size_t kLengths[] = {0, 1, 5, 31, 32, 33, 200, 65535, 65536};
    // The long ones are rare, so that a document stays small.
    const std::size_t length = kLengths[Pick(100) < 2 ? 7 + Pick(2) : Pick(7)];
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(Pick(256));
    return text;
  }

  std::mt19937_64 rng_;
};

TEST(MessagePackDecode, RandomValuesDecodeToTheSameValue) {
  RandomValues random(20240611);
  for (int i = 0; i < 400; ++i) {
    const Value value = random.Make(0);
    const std::string bytes = ValueToMessagePack(value);
    // An assertion here stops the loop at the first value that decodes differently.
    ASSERT_EQ(msgpack_dump::DecodeDump(bytes), ValueDump(value)) << "value #" << i;
  }
}

}  // namespace
