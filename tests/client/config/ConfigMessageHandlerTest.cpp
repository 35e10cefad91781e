// The service-backed configuration handler, driven as its owner and a program
// drive it: loads and configuration events through ApplyServiceSettings, the
// program through a Config whose active handler it is, focus gains through
// ApplyRegistered. A recording owner stands in for the link controller and
// shows exactly which maps reach the service.
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/Config.h"
#include "client/internal/ConfigHandlerOwner.h"
#include "client/internal/ConfigImplementation.h"
#include "client/internal/ConfigMessageHandler.h"
#include "values/Json.h"

namespace {

using Vorn::Config;
using Vorn::ConfigHandlerOwner;
using Vorn::ConfigImplementation;
using Vorn::ConfigMessageHandler;

const std::string kSwipe = "Gesture.Swipe.MinLength";

// Compact JSON text of a map: a readable, exact picture of what was sent.
std::string Text(const ValueMap& settings) { return ValueToJson(Value(settings), true, false); }

// Records every map the handler sends; the focus and the send's outcome are
// the test's to choose.
class RecordingOwner : public ConfigHandlerOwner {
 public:
  bool SendConfig(const ValueMap& settings) override {
    sent.push_back(Text(settings));
    return sendSucceeds;
  }
  bool HasFocus() const override { return focus; }

  std::vector<std::string> sent;
  bool sendSucceeds = true;
  bool focus = false;
};

class ConfigMessageHandlerTest : public ::testing::Test {
 protected:
  ConfigMessageHandlerTest() {
    handler.SetOwner(&owner);
    handler.RegisterDefault(kSwipe, Value(150.0));
    auto implementation = std::make_shared<ConfigImplementation>();
    implementation->SetActiveHandler(&handler);
    config = Config(implementation);
  }

  // What the owner does once the service returned all its settings.
  void Load(const ValueMap& settings) {
    handler.SetLoaded(true);
    handler.ApplyServiceSettings(settings);
  }
  // Load, then a save that sends the loaded keys back, so that a test starts
  // from a configuration with nothing marked.
  void LoadAndSettle(const ValueMap& settings) {
    Load(settings);
    ASSERT_TRUE(config.Save());
    owner.sent.clear();
  }

  RecordingOwner owner;
  ConfigMessageHandler handler;
  Config config;
};

TEST_F(ConfigMessageHandlerTest, SaveSendsLoadedAndChangedKeysOnceInOneMap) {
  Load({{"A", Value(1)}, {"B", Value("b")}});
  ASSERT_TRUE(config.SetInt32("C", 3));

  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"A":1,"B":"b","C":3})"}))
      << "the applied service keys go back with the program's change";

  EXPECT_TRUE(config.Save()) << "nothing left to send";
  EXPECT_EQ(owner.sent.size(), 1u);
}

TEST_F(ConfigMessageHandlerTest, RegisteredKeyLivesInItsPendingValueUntilSaved) {
  LoadAndSettle({{"A", Value(1)}});

  ASSERT_TRUE(config.SetDouble(kSwipe, 200.0));
  EXPECT_EQ(config.GetDouble(kSwipe), 200.0) << "Get returns the pending value at once";
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"A"})) << "the base map does not hold it";

  // Without the focus the save promotes the value but sends nothing of it.
  EXPECT_TRUE(config.Save());
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ(config.GetDouble(kSwipe), 200.0);

  // A focus gain pushes the registered value.
  owner.focus = true;
  handler.ApplyRegistered();
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"Gesture.Swipe.MinLength":200})"}));
  EXPECT_EQ(config.GetDouble(kSwipe), 200.0);
}

// The parameter is the owner's focus or the send's outcome.
class ConfigMessageHandlerEitherWay : public ConfigMessageHandlerTest,
                                      public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Flag, ConfigMessageHandlerEitherWay, ::testing::Bool());

TEST_P(ConfigMessageHandlerEitherWay, SaveWithFocusPushesRegisteredValuesInARequestOfTheirOwn) {
  const bool focus = GetParam();
  LoadAndSettle({{"A", Value(1)}});
  owner.focus = focus;

  ASSERT_TRUE(config.SetDouble(kSwipe, 200.0));
  ASSERT_TRUE(config.SetInt32("C", 3));
  EXPECT_TRUE(config.Save());

  std::vector<std::string> expected;
  if (focus) expected.push_back(R"({"Gesture.Swipe.MinLength":200})");
  expected.push_back(R"({"C":3})");
  EXPECT_EQ(owner.sent, expected);

  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, expected) << "the pushed registered key is not marked afterwards";
  EXPECT_EQ(config.GetDouble(kSwipe), 200.0);
}

TEST_F(ConfigMessageHandlerTest, RemovedKeysAreNeverSentAndTheSaveSucceeds) {
  LoadAndSettle({{"A", Value(1)}, {"B", Value(2)}});

  ASSERT_TRUE(config.Erase("A"));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{"{}"}))
      << "an empty map, which the owner answers without a request";

  ASSERT_TRUE(config.Erase("B"));
  ASSERT_TRUE(config.SetInt32("C", 3));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent.back(), R"({"C":3})");
}

TEST_F(ConfigMessageHandlerTest, SaveRefusesBeforeTheLoadAndWithoutAnOwner) {
  ASSERT_TRUE(config.SetInt32("C", 3)) << "a change is stored while not loaded";
  EXPECT_EQ(config.GetInt32("C"), 3);
  EXPECT_FALSE(config.Save());
  EXPECT_TRUE(owner.sent.empty());

  ConfigMessageHandler orphan;
  orphan.SetLoaded(true);
  ASSERT_TRUE(orphan.Set("C", Value(3)));
  EXPECT_FALSE(orphan.Save()) << "no owner to send through";
}

TEST_F(ConfigMessageHandlerTest, FailedSendKeepsTheMarksForTheNextSave) {
  Load({{"A", Value(1)}});
  owner.sendSucceeds = false;
  EXPECT_FALSE(config.Save());
  EXPECT_FALSE(config.Save()) << "nothing is retried by itself, and nothing is lost";

  owner.sendSucceeds = true;
  ASSERT_TRUE(config.SetInt32("B", 2));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"A":1})", R"({"A":1})", R"({"A":1,"B":2})"}));

  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent.size(), 3u) << "the successful send cleared the marks";
}

TEST_P(ConfigMessageHandlerEitherWay, ApplyRegisteredPutsBackPendingValuesAndMarksWhateverTheSend) {
  LoadAndSettle({});
  ASSERT_TRUE(config.SetInt32("C", 3));
  ASSERT_TRUE(config.SetDouble(kSwipe, 200.0));

  owner.sendSucceeds = GetParam();
  handler.ApplyRegistered();  // a focus gain
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"Gesture.Swipe.MinLength":150})"}))
      << "the registered value goes out, not the pending one";
  EXPECT_EQ(config.GetDouble(kSwipe), 200.0) << "the pending value is back";

  // The program's own mark is back; the pushed key's mark is gone, even after
  // a failed send.
  owner.sendSucceeds = true;
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent.back(), R"({"C":3})");
}

TEST_F(ConfigMessageHandlerTest, RegisteredValuesEqualByJsonTextAreNotPushed) {
  // The service holds the int32 150, the handler the double 150.0: both read
  // "150", so nothing differs.
  LoadAndSettle({{kSwipe, Value(150)}});
  EXPECT_EQ(config.GetDetailedType(kSwipe), 7) << "Get still returns the registered double";

  handler.ApplyRegistered();
  EXPECT_TRUE(owner.sent.empty()) << "no request at all";
}

TEST_F(ConfigMessageHandlerTest, NullMarkerOnARegisteredKeyRemovesItFromTheServiceCopyUnsent) {
  LoadAndSettle({{kSwipe, Value(150.5)}, {"A", Value(1)}});
  owner.focus = true;

  ASSERT_TRUE(config.Erase(kSwipe)) << "sets the pending value to the null marker";
  EXPECT_TRUE(ValueIsNull(handler.Get(kSwipe)));
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"A", kSwipe})) << "the base map still holds it";

  EXPECT_TRUE(config.Save());
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{"A"}));
  for (const std::string& sent : owner.sent) EXPECT_EQ(sent, "{}");
  EXPECT_TRUE(ValueIsNull(handler.Get(kSwipe)));
}

TEST_F(ConfigMessageHandlerTest, AnUnregisteredKeyBehavesAsAServiceKey) {
  LoadAndSettle({});
  handler.RegisterDefault(kSwipe, Value());
  EXPECT_TRUE(ValueIsNull(handler.Get(kSwipe)));

  ASSERT_TRUE(config.SetDouble(kSwipe, 3.5));
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{kSwipe}));
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"Gesture.Swipe.MinLength":3.5})"}));
}

TEST_F(ConfigMessageHandlerTest, ServiceSettingsGoToTheBaseMapAndGetKeepsTheRegisteredValue) {
  Load({{kSwipe, Value(175.0)}});
  EXPECT_EQ(config.GetKeys(), (Config::KeySet{kSwipe}));
  EXPECT_EQ(config.GetDouble(kSwipe), 150.0);
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"Gesture.Swipe.MinLength":175})"}))
      << "the applied key is marked like any other";

  ASSERT_TRUE(config.SetDouble(kSwipe, 180.0));
  EXPECT_EQ(config.GetDouble(kSwipe), 180.0) << "the flag came down after the apply";
}

TEST_F(ConfigMessageHandlerTest, CheckLoadedForgetsTheMarksWhileNotLoaded) {
  // The mark of the latest change survives until the next check.
  ASSERT_TRUE(config.SetInt32("C", 3));
  handler.SetLoaded(true);
  EXPECT_TRUE(handler.CheckLoaded());
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{R"({"C":3})"}));

  // A Get of a service key while not loaded checks, and the mark is gone.
  owner.sent.clear();
  handler.SetLoaded(false);
  ASSERT_TRUE(config.SetInt32("D", 4));
  EXPECT_EQ(config.GetInt32("C"), 3);
  EXPECT_FALSE(handler.CheckLoaded());
  handler.SetLoaded(true);
  EXPECT_TRUE(config.Save());
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ(config.GetInt32("D"), 4) << "the value itself stays";
}

// A program setting a registered key while the owner applies the service's
// settings on another thread: every such Set must reach the pending value,
// never the base map, whatever the interleaving.
TEST_F(ConfigMessageHandlerTest, RegisteredSetNeverLandsInTheBaseMapWhileSettingsAreApplied) {
  LoadAndSettle({});
  constexpr int kApplies = 2000;
  // Several keys, none of them the program's, so that each apply keeps its
  // flag raised for a while.
  ValueMap serviceSettings;
  for (int k = 0; k < 16; ++k) serviceSettings.emplace("Other." + std::to_string(k), Value(k));
  std::atomic<int> ready{0};
  std::atomic<bool> serviceDone{false};
  auto startTogether = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };

  // The program goes on setting until the service has applied every time,
  // so the two overlap throughout.
  int lastSet = 0;
  std::thread program([&] {
    startTogether();
    while (!serviceDone.load() || lastSet < 1000) config.SetInt32(kSwipe, ++lastSet);
  });
  std::thread service([&] {
    startTogether();
    for (int i = 0; i < kApplies; ++i) handler.ApplyServiceSettings(serviceSettings);
    serviceDone.store(true);
  });
  program.join();
  service.join();

  EXPECT_EQ(config.GetInt32(kSwipe), lastSet) << "Get gives the last value set";
  EXPECT_EQ(config.GetKeys().count(kSwipe), 0u) << "the base map never received it";
  EXPECT_TRUE(config.Save());
  EXPECT_EQ(owner.sent, (std::vector<std::string>{Text(serviceSettings)}))
      << "the registered key was never marked as a base key";
}

TEST(GestureSettings, TheTenDefaultsInRegistrationOrderAsDoubles) {
  struct Row {
    const char* key;
    double value;
  };
  const Row expected[] = {
      {"Gesture.Circle.MinRadius", 5.0},
      {"Gesture.Circle.MinArc", 4.7123889803847},
      {"Gesture.Swipe.MinLength", 150.0},
      {"Gesture.Swipe.MinVelocity", 1000.0},
      {"Gesture.ScreenTap.MinForwardVelocity", 50.0},
      {"Gesture.ScreenTap.HistorySeconds", 0.1},
      {"Gesture.ScreenTap.MinDistance", 3.0},
      {"Gesture.KeyTap.MinDownVelocity", 50.0},
      {"Gesture.KeyTap.HistorySeconds", 0.1},
      {"Gesture.KeyTap.MinDistance", 5.0},
  };
  ASSERT_EQ(Vorn::kGestureSettingDefaults.size(), std::size(expected));

  ConfigMessageHandler handler;
  Vorn::RegisterGestureSettings(handler);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_STREQ(Vorn::kGestureSettingDefaults[i].key, expected[i].key) << "order";
    const Value value = handler.Get(expected[i].key);
    ASSERT_TRUE(ValueIsDouble(value));
    EXPECT_EQ(*value.Get<double>(), expected[i].value) << "exact";
  }
  EXPECT_NE(*handler.Get("Gesture.Circle.MinArc").Get<double>(), 1.5 * M_PI)
      << "the value as written, not 1.5 pi";
  EXPECT_TRUE(handler.GetKeys().empty()) << "registration leaves the base map alone";
}

}  // namespace
