// Values on the wire: which field a held type travels in, how a message with
// several fields reads back, settings maps and authentication parameters.
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataStructures/MessageConverters.h"
#include "tests/DataStructures/support/WireTestSupport.h"

namespace {

// The held type and value, so that an int32 1 and a uint32 1 differ.
std::string Describe(const Value& v) {
  std::ostringstream out;
  // The classic locale keeps numbers free of grouping marks, and 17 digits print a double
  // precisely enough to tell 0.1f's value apart from 0.1.
  out.imbue(std::locale::classic());
  out.precision(17);
  if (ValueIsNull(v)) return "null";
  if (const bool* b = v.Get<bool>()) out << "bool:" << (*b ? "true" : "false");
  else if (const int32_t* i = v.Get<int32_t>()) out << "int32:" << *i;
  else if (const uint32_t* u = v.Get<uint32_t>()) out << "uint32:" << *u;
  else if (const int64_t* l = v.Get<int64_t>()) out << "int64:" << *l;
  else if (const uint64_t* ul = v.Get<uint64_t>()) out << "uint64:" << *ul;
  else if (const double* d = v.Get<double>()) out << "double:" << *d;
  else if (const std::string* s = v.Get<std::string>()) out << "text:" << *s;
  else if (const ValueList* list = v.Get<ValueList>()) {
    out << "[";
    // Lists are described element by element and recursively, so nested lists show as brackets
    // inside brackets.
    for (std::size_t k = 0; k < list->size(); ++k) out << (k ? ", " : "") << Describe((*list)[k]);
    out << "]";
  } else {
    out << "other";
  }
  return out.str();
}

// Each held type gets a code and travels in one wire field, which the serialized bytes pin down.
TEST(ValueConverters, TypeCodeAndWireFieldOfEachHeldType) {
  // Only its address matters: it gives Pointer a non-null target.
  int anything = 0;
  struct Case {
    const char* name;
    Value value;
    int code;
    const char* hex;
  };
  // Code 0 with no bytes marks what cannot travel: null, objects, pointers and nothing held. An
  // empty list has code 10 yet writes nothing, while a null element inside a list still writes an
  // empty element.
  const Case cases[] = {
      {"bool", Value(true), 1, "08 01"},
      {"int32", Value(int32_t{-2}), 2, "10 03"},
      {"uint32 goes to field 4", Value(uint32_t{5}), 3, "20 05"},
      {"int64 goes to field 3", Value(int64_t{-1}), 4, "18 01"},
      {"uint64", Value(std::numeric_limits<uint64_t>::max()), 5, "28 FF FF FF FF FF FF FF FF FF 01"},
      {"float", Value::Float(1.5f), 6, "45 00 00 C0 3F"},
      {"double", Value(2.5), 7, "39 00 00 00 00 00 00 04 40"},
      {"long double, rounded to double", Value::LongDouble(0.1L), 8, "39 9A 99 99 99 99 99 B9 3F"},
      {"text", Value("a"), 9, "32 01 61"},
      {"empty list writes nothing", Value(ValueList{}), 10, ""},
      {"list with a null element", Value(ValueList{Value(1), Value(), Value("a")}), 10,
       "4A 02 10 02 4A 00 4A 03 32 01 61"},
      {"nested list", Value(ValueList{Value(ValueList{Value(true)})}), 10, "4A 04 4A 02 08 01"},
      {"null marker", Value(), 0, ""},
      {"object", Value(ValueMap{{"k", Value(1)}}), 0, ""},
      {"non-null pointer", Value::Pointer(&anything), 0, ""},
      {"nothing held", Value::Nothing(), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Vorn::ValueTypeCode(c.value), c.code);
    wire::Value m;
    Vorn::ValueToMessage(c.value, &m);
    EXPECT_EQ(Hex(m.SerializeAsString()), Hex(Bytes(c.hex)));
  }
}

// When several fields are set, the tested pairs show precedence: bool over text, int32 over int64,
// int64 over uint32, uint32 over uint64, text over float, float over double, and any scalar over
// the list.
TEST(ValueConverters, FirstPresentFieldDecidesWhenReading) {
  struct Case {
    const char* name;
    std::function<void(wire::Value&)> fill;
    std::string expected;
  };
  // Null list elements are dropped, but a list made only of nulls still reads as an empty list,
  // not as null, at any depth.
  const Case cases[] = {
      {"nothing set", [](wire::Value&) {}, "null"},
      {"bool before text", [](wire::Value& m) { m.set_stringvalue("x"); m.set_boolvalue(false); }, "bool:false"},
      {"int32 before int64", [](wire::Value& m) { m.set_longvalue(5); m.set_intvalue(4); }, "int32:4"},
      {"int64 before uint32", [](wire::Value& m) { m.set_uintvalue(5); m.set_longvalue(-4); }, "int64:-4"},
      {"uint32 before uint64", [](wire::Value& m) { m.set_ulongvalue(5); m.set_uintvalue(4); }, "uint32:4"},
      {"uint64", [](wire::Value& m) { m.set_ulongvalue(1ull << 63); }, "uint64:9223372036854775808"},
      {"text before float", [](wire::Value& m) { m.set_floatvalue(1); m.set_stringvalue("t"); }, "text:t"},
      {"float before double", [](wire::Value& m) { m.set_doublevalue(2.5); m.set_floatvalue(1.5f); }, "double:1.5"},
      {"0.1 through a float field", [](wire::Value& m) { m.set_floatvalue(0.1f); }, "double:0.10000000149011612"},
      {"a scalar hides the list", [](wire::Value& m) { m.add_listvalue()->set_intvalue(1); m.set_doublevalue(3); },
       "double:3"},
      {"null elements are left out",
       [](wire::Value& m) {
         m.add_listvalue()->set_intvalue(1);
         m.add_listvalue();
         m.add_listvalue()->set_stringvalue("a");
       },
       "[int32:1, text:a]"},
      {"a list of nothing but nulls is still a list",
       [](wire::Value& m) {
         m.add_listvalue();
         m.add_listvalue();
       },
       "[]"},
      {"so is an inner one", [](wire::Value& m) { m.add_listvalue()->add_listvalue(); }, "[[]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::Value m;
    c.fill(m);
    // A float field reads back as a double, so 0.1f prints as 0.10000000149011612.
    EXPECT_EQ(Describe(Vorn::ValueFromMessage(m)), c.expected);
  }
}

// What cannot travel is lost. A null element vanishes, an empty list writes nothing and so reads
// back as null, and float and long double come back as double; nested list types survive.
TEST(ValueConverters, RoundTripsKeepWhatTheWireCanCarry) {
  struct Case {
    Value value;
    std::string back;
  };
  const Case cases[] = {
      {Value(ValueList{Value(1), Value(), Value("a")}), "[int32:1, text:a]"},
      {Value(ValueList{}), "null"},
      {Value::Float(1.5f), "double:1.5"},
      {Value::LongDouble(2.25L), "double:2.25"},
      {Value(ValueList{Value(uint32_t{7}), Value(ValueList{Value(int64_t{-8}), Value(0.5)})}),
       "[uint32:7, [int64:-8, double:0.5]]"},
  };
  for (const Case& c : cases) {
    wire::Value m;
    Vorn::ValueToMessage(c.value, &m);
    wire::Value parsed;
    // Parsing from the serialized bytes makes the check cover the encoding, not just the in-memory
    // message.
    ASSERT_TRUE(parsed.ParseFromString(m.SerializeAsString()));
    EXPECT_EQ(Describe(Vorn::ValueFromMessage(parsed)), c.back);
  }
}

TEST(ValueConverters, WritingAddsToWhatTheMessageHeldAndIgnoresNull) {
  wire::Value m;
  m.set_stringvalue("kept");
  // ValueToMessage adds to the message without clearing it, so the kept text and the new int32 are
  // both present.
  Vorn::ValueToMessage(Value(5), &m);
  EXPECT_EQ(m.stringvalue(), "kept");
  EXPECT_EQ(m.intvalue(), 5);
  Vorn::ValueToMessage(Value(5), nullptr);  // no effect, no crash

  // Cleared list elements are reused, in order.
  wire::Value list;
  Vorn::ValueToMessage(Value(ValueList{Value(1), Value(2)}), &list);
  const wire::Value* first = &list.listvalue(0);
  // Clear keeps the element objects for reuse, so the next write lands in the same element, now
  // without its old intvalue.
  list.Clear();
  Vorn::ValueToMessage(Value(ValueList{Value("x")}), &list);
  ASSERT_EQ(list.listvalue_size(), 1);
  EXPECT_EQ(&list.listvalue(0), first);
  EXPECT_FALSE(list.listvalue(0).has_intvalue());
}

TEST(SettingsConverters, MapToMessageAndBack) {
  wire::ConfigSettings m;
  wire::KeyValue* old = m.add_settings();
  old->set_key("old");
  old->mutable_value()->set_boolvalue(true);

  const ValueMap settings = {
      {"d", Value(ValueList{})},                 // travels with an empty value
      {"a", Value(1)},
      {"b", Value()},                            // cannot travel
      {"c", Value(ValueMap{{"x", Value(1)}})},   // cannot travel
      {"e", Value(ValueList{Value(1.5), Value(2.5)})},
  };
  // Entries are appended after the existing old one in the map's own order, a, d, e, not the
  // initializer's. b and c are skipped, and d gets a present value of zero bytes.
  Vorn::SettingsToMessage(settings, &m);
  std::vector<std::string> keys;
  for (const wire::KeyValue& kv : m.settings()) keys.push_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"old", "a", "d", "e"}));
  EXPECT_TRUE(m.settings(2).has_value());
  EXPECT_EQ(m.settings(2).value().ByteSizeLong(), 0u);
  EXPECT_TRUE(m.IsInitialized());

  ValueMap back = {{"keep", Value("me")}, {"d", Value("before")}};
  wire::ConfigSettings parsed;
  ASSERT_TRUE(parsed.ParseFromString(m.SerializeAsString()));
  // Reading merges into the map. keep stays, and d keeps before because its empty value reads as
  // null and is skipped, which gives 5 entries: keep, d, old, a and e.
  Vorn::SettingsFromMessage(parsed, &back);
  EXPECT_EQ(back.size(), 5u);
  EXPECT_EQ(Describe(back.at("keep")), "text:me");
  EXPECT_EQ(Describe(back.at("old")), "bool:true");
  EXPECT_EQ(Describe(back.at("a")), "int32:1");
  EXPECT_EQ(Describe(back.at("d")), "text:before");  // the empty value reads as null: skipped
  EXPECT_EQ(Describe(back.at("e")), "[double:1.5, double:2.5]");

  // Nothing happens for an empty map or a null pointer.
  const std::string before = m.SerializeAsString();
  Vorn::SettingsToMessage(ValueMap{}, &m);
  EXPECT_EQ(m.SerializeAsString(), before);
  Vorn::SettingsToMessage(settings, nullptr);
  Vorn::SettingsFromMessage(parsed, nullptr);
}

TEST(SettingsConverters, LaterDuplicateWinsAndIncompleteElementsAreSkipped) {
  wire::ConfigSettings m;
  wire::KeyValue* first = m.add_settings();
  first->set_key("k");
  first->mutable_value()->set_intvalue(1);
  wire::KeyValue* second = m.add_settings();
  second->set_key("k");
  second->mutable_value()->set_intvalue(2);
  m.add_settings()->set_key("no value");
  m.add_settings()->mutable_value()->set_intvalue(3);  // no key

  ValueMap map;
  // The second k replaces the first, and the elements missing a key or a value are skipped,
  // leaving one entry.
  Vorn::SettingsFromMessage(m, &map);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(Describe(map.at("k")), "int32:2");
}

TEST(AuthParamsConverters, EntriesBecomeTextsAndNumbers) {
  struct Case {
    const char* name;
    ValueMap params;
    std::function<void(const wire::AuthenticateRequest&)> check;
  };
  // Text 5300 parses to 5300 and the double 5300.7 truncates to 5300. The number 12 becomes the
  // text 12, a null becomes the text null, and an unknown key is dropped.
  const Case cases[] = {
      {"numbers from texts and doubles, texts from numbers and null",
       {{"app_key", Value("key")}, {"version", Value("5300")}, {"pid", Value(5300.7)}, {"title", Value(12)},
        {"app", Value()}, {"ignored", Value(1)}},
       [](const wire::AuthenticateRequest& r) {
         EXPECT_EQ(r.appkey(), "key");
         EXPECT_EQ(r.version(), 5300u);
         EXPECT_EQ(r.pid(), 5300u);
         EXPECT_EQ(r.title(), "12");
         EXPECT_EQ(r.app(), "null");
       }},
      {"absent keys leave their fields absent",
       {{"version", Value(uint32_t{7})}},
       [](const wire::AuthenticateRequest& r) {
         EXPECT_EQ(r.version(), 7u);
         EXPECT_FALSE(r.has_pid() || r.has_appkey() || r.has_title() || r.has_app());
       }},
      {"a text that is no number gives 0",
       {{"pid", Value("abc")}, {"version", Value(-1)}},
       [](const wire::AuthenticateRequest& r) {
         // A text that is no number still makes pid present, as 0; version -1 wraps to 4294967295,
         // the largest uint32.
         EXPECT_TRUE(r.has_pid());
         EXPECT_EQ(r.pid(), 0u);
         EXPECT_EQ(r.version(), 4294967295u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::AuthenticateRequest r;
    Vorn::AuthParamsToMessage(c.params, &r);
    c.check(r);
  }
  // A null target is ignored.
  Vorn::AuthParamsToMessage(cases[0].params, nullptr);

  // Back to a map: present fields only, with their types.
  wire::AuthenticateRequest r;
  r.set_version(5300);
  r.set_title("Locator");
  ValueMap map = {{"pid", Value(1)}};
  // Only present fields are added, version as uint32 and title as text. pid is absent in the
  // message, so the map's int32 1 stays, for 3 entries.
  Vorn::AuthParamsFromMessage(r, &map);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(Describe(map.at("version")), "uint32:5300");
  EXPECT_EQ(Describe(map.at("title")), "text:Locator");
  EXPECT_EQ(Describe(map.at("pid")), "int32:1");
  Vorn::AuthParamsFromMessage(r, nullptr);
}

// A member comes back only from an object holding that key; a missing key, a list or a text all
// give null.
TEST(AuthParamsConverters, ValueGetMemberCopiesAMemberOrGivesNull) {
  const Value object(ValueMap{{"version", Value(5)}, {"title", Value("t")}});
  EXPECT_EQ(Describe(Vorn::ValueGetMember(object, "title")), "text:t");
  EXPECT_EQ(Describe(Vorn::ValueGetMember(object, "missing")), "null");
  EXPECT_EQ(Describe(Vorn::ValueGetMember(Value(ValueList{Value(1)}), "version")), "null");
  EXPECT_EQ(Describe(Vorn::ValueGetMember(Value("version"), "version")), "null");
}

}  // namespace
