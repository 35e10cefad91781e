// Several threads use the registry at once; run under ThreadSanitizer in CI.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/values/registry/RegistryTestSupport.h"

namespace registry_test {
namespace {

TEST_F(RegistryTest, ConcurrentSetsGetsSavesAndGeometryStayConsistent) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  registry().SetSectionFile(path, "configuration");
  constexpr int kThreads = 4;
  constexpr int kSets = 2000;
  const char* keys[kThreads] = {"interaction_center_x", "interaction_center_y",
                                "interaction_center_z", "interaction_box_height"};

  std::atomic<int> changes{0};
  Listen("count", [&](const std::string& key, const Value&) {
    if (key.rfind("interaction_", 0) == 0) ++changes;
  });

  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kSets; ++i) {
        // Values alternate between two numbers, so each set is a change.
        const int32_t value = (i % 2 == 0) ? 1000 + t : 2000 + t;
        if (!registry().Set(keys[t], value, true)) failed = true;
        int32_t back = 0;
        if (!registry().GetInt(keys[t], back) || back != value) failed = true;
        if (i % 50 == 0) registry().SetCameraMode(1 + (i / 50) % 5, false);
        int32_t w, h, scale;
        registry().GetImageSize(w, h, scale);
        if (scale == 0 || h * scale < h) failed = true;
      }
    });
  }
  std::thread saver([&] {
    // A save with no user value yet is refused by design; start once there is one.
    while (changes.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
      if (!registry().SaveSection("configuration")) failed = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (auto& t : threads) t.join();
  saver.join();

  EXPECT_FALSE(failed.load());
  EXPECT_EQ(changes.load(), kThreads * kSets);
  // Every thread's last set is the value held and the value saved next.
  ASSERT_TRUE(registry().SaveSection("configuration"));
  const Value saved = ParseJson(ReadBytes(path));
  const ValueMap& section = *saved.Get<ValueMap>()->at("configuration").Get<ValueMap>();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(Dump(keys[t]), ValueDump(Value(1000 + t), true));
    EXPECT_EQ(ValueToInt32(section.at(keys[t])), 1000 + t);
  }
}

}  // namespace
}  // namespace registry_test
