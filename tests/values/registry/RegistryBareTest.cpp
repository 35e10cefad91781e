// The registry before ResetDefaults: only what a test registers itself. Each
// test runs in its own process under CTest; run together in one process,
// each checks that what it relies on has not been registered yet.
#include "tests/values/registry/RegistryTestSupport.h"

namespace registry_test {
namespace {

ConfigRegistry& registry() { return ConfigRegistry::Instance(); }

TEST(BareRegistry, StartsEmptyAndAcceptsNothingUnregistered) {
  if (!registry().Entries().empty()) GTEST_SKIP() << "needs a process of its own";
  int32_t w = -1, h = -1, scale = -1;
  registry().GetImageSize(w, h, scale);
  EXPECT_EQ(std::vector<int32_t>({w, h, scale}), std::vector<int32_t>({0, 0, 0}));
  EXPECT_FALSE(registry().Set("tracking_mode", "fast", false));
  EXPECT_EQ(registry().GetCameraMode(), 2);
  EXPECT_FALSE(registry().LoadImageConfig());
  std::string text = "untouched";
  EXPECT_FALSE(registry().GetString("camera_mode", text));
  EXPECT_EQ(text, "untouched");
}

TEST(BareRegistry, ImageFallbackStopsAtTheFirstUnknownKey) {
  const auto entries = registry().Entries();
  for (const char* key : {"image_calib_height", "image_source_width", "image_source_height"}) {
    if (entries.count(key) != 0) GTEST_SKIP() << "needs a process of its own";
  }
  registry().RegisterDefault("camera_mode", Value("XGA"), kConfigUser);
  registry().RegisterDefault("image_width", Value(800), kConfigUser);
  registry().RegisterDefault("image_height", Value("600"), kConfigUser);
  registry().RegisterDefault("image_calib_width", Value(1024.9), kConfigUser);
  registry().SetImageSize(1, 1, 7);
  registry().SetSourceSize(1, 1);
  registry().SetCalibrationSize(1, 1);

  EXPECT_FALSE(registry().LoadImageConfig());
  int32_t iw, ih, scale, sw, sh, cw, ch;
  registry().GetImageSize(iw, ih, scale);
  registry().GetSourceSize(sw, sh);
  registry().GetCalibrationSize(cw, ch);
  // Width, height and calibration width were set before the unknown key.
  EXPECT_EQ(std::vector<int32_t>({iw, ih, cw, ch, sw, sh, scale}),
            std::vector<int32_t>({800, 600, 1024, 1, 1, 1, 7}));

  // A load applies its members, then fails on the geometry.
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  WriteBytes(path, R"({"configuration": {"image_width": 320}})");
  std::string message;
  try {
    registry().LoadFile(path, "configuration");
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Error loading image config");
  EXPECT_EQ(Dump("image_width"), ValueDump(Value(320), true));
  EXPECT_FALSE(registry().TryLoadFile(path, false, "configuration"));
}

}  // namespace
}  // namespace registry_test
