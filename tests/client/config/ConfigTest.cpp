// The configuration handle over its in-memory store: what each typed getter
// makes of what is stored (scalars read from lists, lists read from scalars,
// texts and numbers across), type codes, erasing, copies sharing the store.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/Config.h"
#include "client/ConfigInternal.h"

namespace {

using Vorn::Config;

TEST(ConfigConversions, ScalarAndListReadsOfWhatIsStored) {
  Config config;
  ASSERT_TRUE(config.SetDouble("number", 2.5));
  ASSERT_TRUE(config.SetString("three", "3"));
  ASSERT_TRUE(config.SetString("word", "abc"));
  ASSERT_TRUE(config.SetInt32("five", 5));
  ASSERT_TRUE(config.SetDoubleList("nine", {-200, 50, -200, 400, 0, 0, 0, 250, 0}));
  ASSERT_TRUE(config.SetDoubleList("empty", {}));
  ASSERT_TRUE(config.SetStringList("mixed", {"a"}));
  ASSERT_TRUE(config.SetBool("yes", true));
  // The largest uint64 is stored here; a double could not hold it exactly, so the exact read
  // further down shows integers are not kept as doubles.
  ASSERT_TRUE(config.SetUInt64("big", std::numeric_limits<uint64_t>::max()));
  // 1LL << 40 is 1099511627776, far outside 32 bits, so the narrower list reads below show how
  // out-of-range elements convert.
  ASSERT_TRUE(config.SetInt64List("longs", {-1, 1LL << 40}));

  // Lists read as scalars give their first element; scalars read as lists a
  // list of one; absent keys nothing.
  EXPECT_EQ(config.GetDoubleList("number"), std::vector<double>{2.5});
  // The text "3" parses to the number 3, so a scalar text also becomes a one-element numeric list.
  EXPECT_EQ(config.GetDoubleList("three"), std::vector<double>{3});
  EXPECT_EQ(config.GetDoubleList("absent"), std::vector<double>{});
  EXPECT_EQ(config.GetDouble("nine"), -200);
  EXPECT_EQ(config.GetInt32("nine"), -200);
  // An empty list has no first element, so each scalar read falls back to its default: 0, empty
  // text or false.
  EXPECT_EQ(config.GetDouble("empty"), 0);
  EXPECT_EQ(config.GetString("empty"), "");
  EXPECT_FALSE(config.GetBool("empty"));
  EXPECT_EQ(config.GetString("five"), "5");
  // 2.5 formats as "2.5", while the integer read further down truncates the same value to 2.
  EXPECT_EQ(config.GetString("number"), "2.5");
  EXPECT_EQ(config.GetString("mixed"), "a");
  EXPECT_EQ(config.GetString("yes"), "true");
  // Element 3 of the nine-element list is 400, formatted without a decimal part.
  EXPECT_EQ(config.GetStringList("nine").at(3), "400");
  EXPECT_EQ(config.GetStringList("word"), std::vector<std::string>{"abc"});

  // Texts parse from their start; what is no number reads as 0.
  EXPECT_EQ(config.GetInt32("three"), 3);
  EXPECT_EQ(config.GetInt32("word"), 0);
  EXPECT_EQ(config.GetDouble("absent"), 0);
  EXPECT_EQ(config.GetString("absent"), "");
  EXPECT_FALSE(config.GetBool("absent"));
  // Any nonzero number, here 5, reads as true.
  EXPECT_TRUE(config.GetBool("five"));
  EXPECT_EQ(config.GetInt32("number"), 2);

  // Integers keep their width and signedness.
  EXPECT_EQ(config.GetUInt64("big"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(config.GetInt64List("longs"), (std::vector<int64_t>{-1, 1LL << 40}));
  // The first element, -1, read as uint32 wraps modulo 2^32 to 4294967295.
  EXPECT_EQ(config.GetUInt32List("longs").at(0), 4294967295u);
  // Both -1 and 2^40 are nonzero, so both read as true.
  EXPECT_EQ(config.GetBoolList("longs"), (std::vector<bool>{true, true}));
}

TEST(ConfigConversions, RoundTripsOfEveryListType) {
  Config config;
  EXPECT_TRUE(config.SetBoolList("b", {true, false, true}));
  EXPECT_TRUE(config.SetInt32List("i", {-7, 0, 7}));
  // 4000000000 is above the int32 maximum, so the round trip shows the unsigned value is kept.
  EXPECT_TRUE(config.SetUInt32List("u", {0, 4000000000u}));
  // 1ULL << 63 sets the top bit, which a signed 64-bit read would turn negative.
  EXPECT_TRUE(config.SetUInt64List("w", {1, 1ULL << 63}));
  EXPECT_TRUE(config.SetFloatList("f", {0.1f, -2.5f}));
  EXPECT_TRUE(config.SetStringList("s", {"x", "", "z z"}));
  EXPECT_EQ(config.GetBoolList("b"), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(config.GetInt32List("i"), (std::vector<int32_t>{-7, 0, 7}));
  EXPECT_EQ(config.GetUInt32List("u"), (std::vector<uint32_t>{0, 4000000000u}));
  EXPECT_EQ(config.GetUInt64List("w"), (std::vector<uint64_t>{1, 1ULL << 63}));
  EXPECT_EQ(config.GetFloatList("f"), (std::vector<float>{0.1f, -2.5f}));
  // 0.1f widened is 0.100000001490116..., not 0.1, so only the widened float compares equal.
  EXPECT_EQ(config.GetDoubleList("f").at(0), static_cast<double>(0.1f)) << "floats are stored widened";
  EXPECT_EQ(config.GetStringList("s"), (std::vector<std::string>{"x", "", "z z"}));

  // A screen location keeps every bit of its nine doubles.
  const std::vector<double> location = {-150.5, 80.125, -210.0000001, 410, 1e-9, 0, -1, 255.3333333333, 2};
  EXPECT_TRUE(config.SetDoubleList("screen_calibration3", location));
  EXPECT_EQ(config.GetDoubleList("screen_calibration3"), location);
  EXPECT_TRUE(config.IsList("screen_calibration3"));

  EXPECT_TRUE(config.SetDoubleList("none", {}));
  EXPECT_TRUE(config.IsList("none"));
  EXPECT_TRUE(config.GetDoubleList("none").empty());
  EXPECT_FALSE(config.IsList("absent"));
  // Only "screen_calibration3" was set; a key that merely shares its start is absent.
  EXPECT_FALSE(config.IsList("screen_calibration"));
}

TEST(ConfigTypes, TypeCodes) {
  Config config;
  config.SetBool("bool", false);
  config.SetInt32("int32", -1);
  config.SetInt64("int64", -1);
  config.SetUInt32("uint32", 1);
  config.SetUInt64("uint64", 1);
  config.SetFloat("float", 1.25f);
  config.SetDouble("double", 1.25);
  config.SetString("text", "1.25");
  config.SetInt32List("list", {1});
  struct Case {
    const char* key;
    int type;
    int detailed;
  };
  // GetType gives a nonzero code only for bool (1), int32 (2) and text (8); every other scalar,
  // any list and an absent key give 0, while GetDetailedType still tells int64 3, uint32 4, uint64
  // 5 and double 7 apart.
  const Case cases[] = {
      {"bool", 1, 1},   {"int32", 2, 2}, {"int64", 0, 3}, {"uint32", 0, 4}, {"uint64", 0, 5},
      {"float", 0, 7},  // stored as a double
      {"double", 0, 7}, {"text", 8, 8},  {"list", 0, 0},  {"absent", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config.GetType(c.key), c.type) << c.key;
    EXPECT_EQ(config.GetDetailedType(c.key), c.detailed) << c.key;
  }
  // 1.25 is exact in a float, so narrowing the stored double back gives it unchanged.
  EXPECT_EQ(config.GetFloat("float"), 1.25f);
}

TEST(ConfigKeys, EraseAndKeysAndSharedCopies) {
  Config config;
  // The copy is taken before any Set yet sees the later values, so it shares the store rather than
  // holding a snapshot.
  const Config copy = config;
  config.SetInt32("b", 2);
  config.SetInt32("a", 1);
  EXPECT_EQ(copy.GetInt32("a"), 1) << "copies share one store";
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"a", "b"}));

  EXPECT_FALSE(config.Erase("absent"));
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"a", "b"}));
  EXPECT_TRUE(config.Erase("a"));
  // The key is already gone, so a second erase reports false.
  EXPECT_FALSE(config.Erase("a"));
  EXPECT_EQ(copy.GetKeys(), Config::KeySet{"b"});
  EXPECT_EQ(copy.GetInt32("a"), 0);
  EXPECT_TRUE(copy.GetDoubleList("a").empty());

  // Replacing a value keeps its key; a new type replaces the old one.
  EXPECT_TRUE(config.SetString("b", "two"));
  EXPECT_EQ(config.GetKeys(), Config::KeySet{"b"});
  EXPECT_EQ(copy.GetType("b"), 8);

  // Built from the copy, it reads the same store, and the in-memory Save leaves the value in
  // place.
  const Vorn::ConfigInternal internal(copy);
  EXPECT_EQ(internal.GetString("b"), "two");
  EXPECT_TRUE(config.Save()) << "an in-memory configuration saves trivially";
  EXPECT_EQ(internal.GetString("b"), "two");

  // A default-constructed configuration starts empty with a store of its own.
  Config other;
  EXPECT_EQ(other.GetKeys(), Config::KeySet{});
  EXPECT_EQ(other.GetString("b"), "") << "separate configurations share nothing";
}

}  // namespace
