/*
 * Checks how ConfigRegistry::Set acts on a key, from its category, the persist flag and whether
 * the new value equals the current one, and when it updates the recorded user values and calls
 * listeners. Listeners run in name order after each change and may add, replace or remove
 * listeners, or set keys, while being called. Handlers serve keys that have no registered default,
 * and AddHandler, Set and Erase notify listeners for them. Each test starts from the fixture's
 * reset table, and listeners added through Listen are removed when it ends.
 */
#include <stdexcept>

#include "tests/values/registry/RegistryTestSupport.h"

namespace registry_test {
namespace {

// Uses the typed form, as Dump, UserDump and CallLog do, so the strings built here compare equal
// to theirs.
std::string D(const Value& v) { return ValueDump(v, true); }

TEST_F(RegistryTest, SetFollowsCategoryPersistAndEquality) {
  struct Case {
    const char* name;
    const char* key;
    Value value;
    bool persist;
    bool result;
    Value after;       // the key's value afterwards
    // For "value", the recorded user value must equal the value afterwards. For "none", the key
    // must have no user value.
    const char* user;  // "none", "value" (the value afterwards) or "same"
    int calls;
  };
  // These are the values image_width and websockets_port hold after ResetDefaults, as the "same
  // value" cases assume.
  const Value port(6437), width(640);
  // For example, "user, same to six digits" sets 640.0000001 on image_width, which holds 640. Set
  // counts this as equal, returns true, keeps the int 640 and calls no listener. Fixed keys refuse
  // every set, and internal keys refuse a persisted one.
  const Case cases[] = {
      {"fixed, other value", "fixed", Value(5), false, false, Value(1), "none", 0},
      {"fixed, persisted", "fixed", Value(5), true, false, Value(1), "none", 0},
      {"fixed, same value", "fixed", Value(1), false, false, Value(1), "none", 0},
      {"internal, persisted", "websockets_port", Value(7000), true, false, port, "none", 0},
      {"internal, persisted same", "websockets_port", port, true, false, port, "none", 0},
      {"internal, other value", "websockets_port", Value(7000), false, true, Value(7000), "none",
       1},
      {"internal, same value", "websockets_port", port, false, true, port, "none", 0},
      {"user, same text as int", "image_width", Value(640.0), false, true, width, "none", 0},
      {"user, same to six digits", "image_width", Value(640.0000001), false, true, width, "none",
       0},
      {"user, same text persisted", "image_width", Value(640.0), true, true, width, "value", 0},
      {"user, other value", "image_width", Value(640.5), false, true, Value(640.5), "none", 1},
      {"user, other value persisted", "image_width", Value(640.5), true, true, Value(640.5),
       "value", 1},
      {"user, other type", "image_width", Value("640"), false, true, Value("640"), "none", 1},
      {"user, same text", "tracking_mode", Value("balanced"), false, true, Value("balanced"),
       "none", 0},
      {"unknown key", "no_such_key", Value(1), true, false, Value::Nothing(), "none", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(registry().ResetDefaults());
    // Registered again after each reset so that every case finds "fixed" holding 1.
    registry().RegisterDefault("fixed", Value(1), kConfigFixed);
    CallLog log;
    Listen("log", log.Recorder());
    EXPECT_EQ(registry().Set(c.key, c.value, c.persist), c.result) << c.name;
    // Nothing gives empty JSON text, and it is mapped to the "missing" that Dump returns for a key
    // with no entry, as in the unknown-key case.
    const std::string after = ValueToJson(c.after, true, false).empty() ? "missing" : D(c.after);
    EXPECT_EQ(Dump(c.key), after) << c.name;
    EXPECT_EQ(UserDump(c.key), std::string(c.user) == "none" ? "none" : after) << c.name;
    EXPECT_EQ(log.calls.size(), static_cast<std::size_t>(c.calls)) << c.name;
    if (c.calls == 1) {
      EXPECT_EQ(log.calls[0], std::string(c.key) + "=" + D(c.value)) << c.name;
    }
  }
}

TEST_F(RegistryTest, TheLastPersistedSetIsTheOneSaved) {
  const TempFolder folder;
  const std::string file = folder / "settings.json";
  registry().SetSectionFile(file, "configuration");

  ASSERT_TRUE(registry().Set("tracking_mode", "precise", true));
  // A plain set changes the current value but leaves the recorded user value "precise".
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", false));
  EXPECT_EQ(UserDump("tracking_mode"), D(Value("precise")));   // a plain set leaves it alone
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", true));  // unchanged, but persisted
  EXPECT_EQ(UserDump("tracking_mode"), D(Value("fast")));

  // The file gets the user value, so only the last persisted set, "fast", is written.
  ASSERT_TRUE(registry().SaveSection("configuration"));
  const Value saved = ParseJson(ReadBytes(file));
  EXPECT_EQ(ValueToJson(saved, false, false), R"({"configuration":{"tracking_mode":"fast"}})");
}

TEST_F(RegistryTest, ListenersRunInNameOrderAfterEachChange) {
  CallLog log;
  Listen("b", log.Recorder("b:"));
  Listen("a", log.Recorder("a:"));
  Listen("c", log.Recorder("c:"));
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", false));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:tracking_mode=" + D(Value("fast")),
                                                 "b:tracking_mode=" + D(Value("fast")),
                                                 "c:tracking_mode=" + D(Value("fast"))}));
  // A name is replaced, not added; a removed listener is not called.
  log.calls.clear();
  // Adding under an existing name swaps the callable. "a" keeps its first place in name order, so
  // "A:" comes before "b:".
  Listen("a", log.Recorder("A:"));
  registry().RemoveListener("c");
  ASSERT_TRUE(registry().Set("image_width", 320, false));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A:image_width=" + D(Value(320)),
                                                 "b:image_width=" + D(Value(320))}));
}

TEST_F(RegistryTest, ListenersMayChangeTheListenersAndTheRegistryWhileCalled) {
  CallLog log;
  // "a" removes itself, "b" replaces itself, "c" sets another key, which
  // notifies the listeners then present (nested, on the same thread).
  Listen("a", [&](const std::string& key, const Value&) {
    log.calls.push_back("a:" + key);
    registry().RemoveListener("a");
  });
  Listen("b", [&, big = std::string(1000, 'x')](const std::string& key, const Value&) {
    log.calls.push_back("b:" + key + std::to_string(big.size()));
    registry().AddListener("b", log.Recorder("new b:"));  // destroys this callable's original
  });
  Listen("c", [&](const std::string& key, const Value&) {
    log.calls.push_back("c:" + key);
    if (key == "tracking_mode") registry().Set("image_width", 320, false);
  });
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", false));
  // Traced: "a" runs and removes itself, and "b" runs and puts in "new b", which this round does
  // not call. "c" then sets image_width, and that nested notification reaches only the listeners
  // present at that moment: "new b" and "c".
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"a:tracking_mode", "b:tracking_mode1000", "c:tracking_mode",
                                      "new b:image_width=" + D(Value(320)), "c:image_width"}));
  EXPECT_EQ(Dump("image_width"), D(Value(320)));
}

TEST_F(RegistryTest, AnEmptyListenerFailsTheNotificationAfterTheChange) {
  class Fixed : public ConfigKeyHandler {
   public:
    // Get gives the value the listeners receive when AddHandler adds a key handled by this class,
    // logged as "handled_by_fixed=1".
    Value Get() override { return Value(1); }
    bool Set(const Value&) override { return true; }
  };
  CallLog log;
  Listen("a", log.Recorder("a:"));
  Listen("b", ConfigRegistry::Listener());
  Listen("c", log.Recorder("c:"));

  // The empty listener "b" throws when it is called, and this happens only after "a" has run and
  // the value and user value have been stored.
  EXPECT_THROW(registry().Set("tracking_mode", "fast", true), std::bad_function_call);
  EXPECT_EQ(Dump("tracking_mode"), D(Value("fast")));  // the change was made
  EXPECT_EQ(UserDump("tracking_mode"), D(Value("fast")));
  // The handler is added before the listeners throw, so the Erase below finds it.
  EXPECT_THROW(registry().AddHandler("handled_by_fixed", std::make_shared<Fixed>()),
               std::bad_function_call);
  EXPECT_THROW(registry().Erase("handled_by_fixed"), std::bad_function_call);
  // The Erase above had already removed the key when its notification threw, so this one finds
  // nothing.
  EXPECT_FALSE(registry().Erase("handled_by_fixed"));  // it was removed before the listeners ran
  // "c" was never reached; the lock was released each time.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:tracking_mode=" + D(Value("fast")),
                                                 "a:handled_by_fixed=" + D(Value(1)),
                                                 "a:handled_by_fixed=null"}));
}

// A handler that remembers what it was given and can refuse.
class StoredValue : public ConfigKeyHandler {
 public:
  // accept lets a test make Set refuse; value records the last accepted value, and Get returns it.
  explicit StoredValue(Value v) : value(std::move(v)) {}
  Value Get() override { return value; }
  bool Set(const Value& v) override {
    if (!accept) return false;
    value = v;
    return true;
  }
  Value value;
  bool accept = true;
};

TEST_F(RegistryTest, HandlersServeKeysWithoutADefault) {
  CallLog log;
  Listen("log", log.Recorder());
  auto handler = std::make_shared<StoredValue>(Value("42abc"));

  // A null handler, a key with a registered value and a duplicate are each refused, and none of
  // them notifies a listener.
  EXPECT_FALSE(registry().AddHandler("handled_by_stored", nullptr));
  EXPECT_FALSE(registry().AddHandler("tracking_mode", handler));  // has a registered value
  EXPECT_TRUE(log.calls.empty());
  ASSERT_TRUE(registry().AddHandler("handled_by_stored", handler));
  EXPECT_FALSE(registry().AddHandler("handled_by_stored", std::make_shared<StoredValue>(Value(1))));
  // A successful add notifies once, with the value the handler's Get returns.
  EXPECT_EQ(log.calls, std::vector<std::string>{"handled_by_stored=" + D(Value("42abc"))});

  std::string text;
  int32_t number = -5;
  EXPECT_TRUE(registry().GetString("handled_by_stored", text));
  // "42abc" is read as an int through its leading digits, which gives 42.
  EXPECT_TRUE(registry().GetInt("handled_by_stored", number));
  EXPECT_EQ(text, "42abc");
  EXPECT_EQ(number, 42);

  log.calls.clear();
  EXPECT_TRUE(registry().Set("handled_by_stored", Value(3.5), true));
  EXPECT_EQ(D(handler->value), D(Value(3.5)));
  EXPECT_EQ(UserDump("handled_by_stored"), "none");  // persist is not used for handled keys
  handler->accept = false;
  // A refused set returns false and calls no listener, so the log holds only the 3.5 change.
  EXPECT_FALSE(registry().Set("handled_by_stored", Value(4), false));
  EXPECT_EQ(log.calls, std::vector<std::string>{"handled_by_stored=" + D(Value(3.5))});

  log.calls.clear();
  EXPECT_FALSE(registry().Erase("tracking_mode"));  // a registered value is never erased
  EXPECT_FALSE(registry().Erase("no_such_key"));
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(registry().Erase("handled_by_stored"));
  EXPECT_EQ(log.calls, std::vector<std::string>{"handled_by_stored=null"});
  // After the erase the key is unknown, and the failed lookup does not write its output argument.
  EXPECT_FALSE(registry().GetInt("handled_by_stored", number));
  EXPECT_EQ(number, 42);  // untouched by the failed lookup
  EXPECT_FALSE(registry().GetString("no_such_key", text));
  EXPECT_EQ(text, "42abc");
}

TEST_F(RegistryTest, AHandlerMayEraseItselfWhileCalled) {
  class SelfErasing : public ConfigKeyHandler {
   public:
    Value Get() override { return Value(payload); }
    bool Set(const Value&) override {
      // The registry must keep the handler alive for the rest of this call, because it reads
      // payload after its own entry is gone.
      ConfigRegistry::Instance().Erase("handled_by_self");  // drops the registry's reference
      return !payload.empty();                              // still usable here
    }
    std::string payload = std::string(100, 'p');
  };
  ASSERT_TRUE(registry().AddHandler("handled_by_self", std::make_shared<SelfErasing>()));
  CallLog log;
  Listen("log", log.Recorder());
  EXPECT_TRUE(registry().Set("handled_by_self", Value(1), false));
  // The erase inside Set notifies first, with null, and then Set notifies the new value it was
  // given.
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"handled_by_self=null", "handled_by_self=" + D(Value(1))}));
  // The key no longer exists, so a second set fails.
  EXPECT_FALSE(registry().Set("handled_by_self", Value(1), false));
}

}  // namespace
}  // namespace registry_test
