// The handler contract that a service-backed handler builds on: every Get and
// Set asks CheckLoaded first, ReplaceAll goes through an overriding Clear,
// the key cache is dropped only when keys come or go; and a configuration
// without an active handler.
#include <string>

#include <gtest/gtest.h>

#include "client/Config.h"
#include "client/internal/ConfigHandler.h"
#include "client/internal/ConfigImplementation.h"

namespace {

using Vorn::Config;
using Vorn::ConfigHandler;
using Vorn::ConfigImplementation;

class CountingHandler : public ConfigHandler {
 public:
  bool CheckLoaded() override {
    ++checks;
    return ConfigHandler::CheckLoaded();
  }
  void Clear() override {
    ++clears;
    ConfigHandler::Clear();
  }
  bool Save() override {
    ++saves;
    return false;
  }
  // Whether the key cache is currently filled.
  bool KeysCached() const { return !keys_.empty(); }

  int checks = 0;
  int clears = 0;
  int saves = 0;
};

// A configuration whose active handler is `handler`.
Config ConfigOver(ConfigHandler* handler) {
  auto implementation = std::make_shared<ConfigImplementation>();
  implementation->SetActiveHandler(handler);
  return Config(implementation);
}

TEST(ConfigHandlerContract, GetAndSetCheckFirstReplaceAllClears) {
  CountingHandler handler;
  Config config = ConfigOver(&handler);

  EXPECT_TRUE(config.SetInt32("a", 1));
  EXPECT_EQ(handler.checks, 1);
  EXPECT_EQ(config.GetInt32("a"), 1);
  EXPECT_EQ(handler.checks, 2);
  EXPECT_FALSE(config.Erase("absent")) << "removing an absent key";
  EXPECT_EQ(handler.checks, 3);
  EXPECT_FALSE(config.Save()) << "Save is the handler's";
  EXPECT_EQ(handler.saves, 1);

  handler.ReplaceAll(ValueMap{{"x", Value(1.5)}, {"y", Value("text")}});
  EXPECT_EQ(handler.clears, 1) << "ReplaceAll clears through the override";
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"x", "y"}));
  EXPECT_EQ(config.GetInt32("a"), 0);
  EXPECT_TRUE(ValueIsNull(handler.Get("a")));
}

TEST(ConfigHandlerContract, TheKeyCacheGoesOnlyWhenKeysComeOrGo) {
  CountingHandler handler;
  Config config = ConfigOver(&handler);
  config.SetInt32("a", 1);
  const Config::KeySet& keys = config.GetKeys();
  EXPECT_TRUE(handler.KeysCached());
  config.SetInt32("a", 2);
  EXPECT_TRUE(handler.KeysCached()) << "replacing a value keeps the cache";
  EXPECT_EQ(&config.GetKeys(), &keys);
  config.SetInt32("b", 3);
  EXPECT_FALSE(handler.KeysCached()) << "a new key drops it";
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"a", "b"}));
  config.Erase("nothing");
  EXPECT_TRUE(handler.KeysCached());
  config.Erase("a");
  EXPECT_FALSE(handler.KeysCached()) << "a removed key drops it";
  EXPECT_EQ(config.GetKeys(), Config::KeySet{"b"});
  handler.Clear();
  EXPECT_TRUE(config.GetKeys().empty());
}

TEST(ConfigWithoutHandler, RefusesChangesAndReadsEmpty) {
  auto implementation = std::make_shared<ConfigImplementation>();
  implementation->GetEmbeddedHandler().Set("kept", Value(2.5));
  implementation->SetActiveHandler(nullptr);
  Config config(implementation);

  EXPECT_FALSE(config.SetInt32("a", 1));
  EXPECT_FALSE(config.SetDoubleList("a", {1, 2}));
  EXPECT_FALSE(config.SetStringList("a", {}));
  EXPECT_FALSE(config.Erase("kept"));
  EXPECT_FALSE(config.Save());
  EXPECT_EQ(config.GetInt32("kept"), 0);
  EXPECT_EQ(config.GetString("kept"), "");
  EXPECT_TRUE(config.GetDoubleList("kept").empty());
  EXPECT_FALSE(config.IsList("kept"));
  EXPECT_EQ(config.GetType("kept"), 0);
  EXPECT_EQ(&config.GetKeys(), &Vorn::EmptyConfigKeySet());
  // The detailed type falls back to the embedded store.
  EXPECT_EQ(config.GetDetailedType("kept"), 7);
}

}  // namespace
