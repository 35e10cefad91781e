/*
 * Checks what ResetDefaults leaves in the configuration registry, which each test reaches through
 * the RegistryTest fixture and registry(). The registered defaults are compared with a
 * tab-separated transcription of the default table, and several defaults are checked to be floats
 * widened to double. Further tests cover the image geometry that each camera mode or unknown mode
 * name produces, and show that a reset drops changes but keeps listeners and handlers. Values are
 * compared as typed dumps from ValueDump(..., true), so the held type must match as well as the
 * value.
 */
#include <charconv>
#include <cstring>
#include <map>

#include "tests/values/registry/RegistryTestSupport.h"
#include "values/ScreenLocation.h"

namespace registry_test {
namespace {

// One line of default_table.tsv; type is one of the names Expected recognises ("text", "bool",
// "int32"), and any other name is read as a double.
struct Row {
  std::string key, type, value;
  int32_t category;
};

// default_table.tsv transcribes the default table: key, held type, value
// (doubles with every digit needed), category, tab-separated.
std::vector<Row> TranscribedTable() {
  // If the file cannot be opened the first getline fails, rows stays empty, and the 106-row
  // assertion in the test reports it.
  std::ifstream in(fs::path(VORN_SOURCE_DIR) / "tests/values/registry/default_table.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Each tab ends a cell; the text after the last tab is pushed below, so "a\tint32\t5\t1" gives
    // four cells. A tab inside a value or a missing column changes the count and throws, and
    // std::stoi throws on a non-numeric category.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    if (cells.size() != 4) throw std::runtime_error("bad row: " + line);
    rows.push_back({cells[0], cells[1], cells[2], std::stoi(cells[3])});
  }
  return rows;
}

// The typed dump a transcribed row stands for.
std::string Expected(const Row& row) {
  // Only the exact word "true" gives a true bool. For doubles, from_chars reads every written
  // digit exactly; if it cannot parse the text, d stays 0.
  if (row.type == "text") return ValueDump(Value(row.value), true);
  if (row.type == "bool") return ValueDump(Value(row.value == "true"), true);
  if (row.type == "int32") return ValueDump(Value(int32_t{std::stoi(row.value)}), true);
  double d = 0;
  std::from_chars(row.value.data(), row.value.data() + row.value.size(), d);
  return ValueDump(Value(d), true);
}

// Get<T>() gives null unless T is held, so the first non-null check names the type; anything else
// counts as "other", which the per-type tally must never contain.
std::string HeldType(const Value& v) {
  if (v.Get<bool>()) return "bool";
  if (v.Get<int32_t>()) return "int32";
  if (v.Get<double>()) return "double";
  if (v.Get<std::string>()) return "text";
  if (v.Get<ValueList>()) return "list";
  return "other";
}

TEST_F(RegistryTest, ResetRegistersTheWholeDefaultTable) {
  const auto entries = registry().Entries();
  const std::vector<Row> rows = TranscribedTable();
  // The 106 table rows plus the ten screen_calibration keys make the 116 entries checked below.
  // Both tallies also sum to 116: 62 + 54 by category, and 19 + 38 + 36 + 13 + 10 by type. The 10
  // lists are exactly the screen keys, since every table row holds a text, bool, int32 or double.
  ASSERT_EQ(rows.size(), 106u);
  for (const Row& row : rows) {
    const auto it = entries.find(row.key);
    ASSERT_NE(it, entries.end()) << row.key;
    EXPECT_EQ(ValueDump(it->second.value, true), Expected(row)) << row.key;
    EXPECT_EQ(it->second.category, row.category) << row.key;
  }

  // The screen keys: the default location for screen 0, no location else.
  ValueList location(DefaultScreenLocation().begin(), DefaultScreenLocation().end());
  for (int i = 0; i < 10; ++i) {
    const auto it = entries.find("screen_calibration" + std::to_string(i));
    ASSERT_NE(it, entries.end()) << i;
    EXPECT_EQ(it->second.category, kConfigUser);
    EXPECT_EQ(ValueDump(it->second.value, true),
              ValueDump(Value(i == 0 ? location : ValueList{}), true))
        << i;
  }

  std::map<std::string, int> byType;
  std::map<int32_t, int> byCategory;
  for (const auto& [key, entry] : entries) {
    ++byType[HeldType(entry.value)];
    ++byCategory[entry.category];
  }
  EXPECT_EQ(entries.size(), 116u);
  EXPECT_EQ(byCategory, (std::map<int32_t, int>{{kConfigInternal, 62}, {kConfigUser, 54}}));
  EXPECT_EQ(byType, (std::map<std::string, int>{
                        {"bool", 19}, {"double", 38}, {"int32", 36}, {"text", 13}, {"list", 10}}));
  // Registering defaults records no user values.
  EXPECT_TRUE(registry().UserValues().empty());
}

TEST_F(RegistryTest, SinglePrecisionDefaultsAreWidenedFloats) {
  const auto entries = registry().Entries();
  const std::pair<const char*, float> widened[] = {
      {"reconstruction_min_gap", 0.1f},
      {"reconstruction_max_gap_robust", 0.8f},
      {"reconstruction_min_gap_robust", 0.08f},
      {"reconstruction_thinness", 1.2f},
  };
  // Compared with the widened float, not the double literal: 0.1f becomes 0.100000001490116...,
  // which differs from 0.1.
  for (const auto& [key, f] : widened) {
    const double* d = entries.at(key).value.Get<double>();
    ASSERT_NE(d, nullptr) << key;
    EXPECT_EQ(*d, static_cast<double>(f)) << key;
  }
  // Whole numbers registered as doubles stay doubles.
  EXPECT_NE(entries.at("camera_framerate_limit").value.Get<double>(), nullptr);
  EXPECT_NE(entries.at("filtering_user_scale").value.Get<double>(), nullptr);
  EXPECT_EQ(Dump("server_connect_ip"), ValueDump(Value("localhost"), true));
}

// These are the same numbers as the HVGA row in CameraModesSetTheirGeometry, and mode 2 is
// reported.
TEST_F(RegistryTest, ResetGivesTheHalfHeightGeometry) {
  int32_t w = 0, h = 0, scale = 0;
  registry().GetImageSize(w, h, scale);
  EXPECT_EQ(std::vector<int32_t>({w, h, scale}), std::vector<int32_t>({640, 240, 2}));
  registry().GetSourceSize(w, h);
  EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({640, 240}));
  registry().GetCalibrationSize(w, h);
  EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({640, 480}));
  EXPECT_EQ(registry().GetCameraMode(), 2);
}

TEST_F(RegistryTest, CameraModesSetTheirGeometry) {
  struct Mode {
    int32_t number;
    const char* name;
    int32_t image[2], source[2], calibration[2], scale, reported;
  };
  const Mode modes[] = {
      {1, "VGA", {640, 480}, {640, 480}, {640, 480}, 1, 1},
      {2, "HVGA", {640, 240}, {640, 240}, {640, 480}, 2, 2},
      {3, "QVGA", {320, 240}, {320, 240}, {640, 480}, 2, 3},
      {4, "HHVGA", {640, 120}, {640, 120}, {640, 480}, 4, 4},
      {5, "QHVGA", {320, 120}, {320, 120}, {640, 480}, 4, 5},
      {0, "HVGA", {640, 240}, {640, 240}, {640, 480}, 2, 2},
      {7, "HVGA", {640, 240}, {640, 240}, {640, 480}, 2, 2},
      {-1, "HVGA", {640, 240}, {640, 240}, {640, 480}, 2, 2},
  };
  // Geometry is set to 1 first, so a mode that left any size untouched would show as 1. Numbers 0,
  // 7 and -1 fall back to HVGA and report 2. Because persist is false, no user value is recorded.
  for (const Mode& m : modes) {
    registry().SetImageSize(1, 1, 1);
    registry().SetSourceSize(1, 1);
    registry().SetCalibrationSize(1, 1);
    EXPECT_TRUE(registry().SetCameraMode(m.number, false)) << m.number;
    EXPECT_EQ(Dump("camera_mode"), ValueDump(Value(m.name), true)) << m.number;
    int32_t iw, ih, s, sw, sh, cw, ch;
    registry().GetImageSize(iw, ih, s);
    registry().GetSourceSize(sw, sh);
    registry().GetCalibrationSize(cw, ch);
    EXPECT_EQ(std::vector<int32_t>({iw, ih, sw, sh, cw, ch, s}),
              std::vector<int32_t>({m.image[0], m.image[1], m.source[0], m.source[1],
                                    m.calibration[0], m.calibration[1], m.scale}))
        << m.number;
    EXPECT_EQ(registry().GetCameraMode(), m.reported) << m.number;
    EXPECT_EQ(UserDump("camera_mode"), "none") << m.number;
  }
}

TEST_F(RegistryTest, UnknownModeNamesFallBackToTheImageKeys) {
  // Names are compared exactly; anything else reads the six image keys.
  for (const char* name : {"XGA", "vga", "HVGA "}) {
    ASSERT_TRUE(registry().Set("camera_mode", name, false));
    ASSERT_TRUE(registry().Set("image_width", 800, false));
    ASSERT_TRUE(registry().Set("image_source_height", "600", false));
    // The fallback leaves the scale as it was, so the 9 set here is expected back.
    registry().SetImageSize(0, 0, 9);
    EXPECT_TRUE(registry().LoadImageConfig()) << name;
    int32_t iw, ih, s, sw, sh, cw, ch;
    registry().GetImageSize(iw, ih, s);
    registry().GetSourceSize(sw, sh);
    registry().GetCalibrationSize(cw, ch);
    // Only image_width (800) and image_source_height (the text "600", read as 600) differ from the
    // defaults; the other four image keys give 480, 640, 640 and 480.
    EXPECT_EQ(std::vector<int32_t>({iw, ih, sw, sh, cw, ch, s}),
              std::vector<int32_t>({800, 480, 640, 600, 640, 480, 9}))
        << name;
    EXPECT_EQ(registry().GetCameraMode(), 2) << name;
  }
}

// Fixed always reports 7 and accepts any value, so reading 7 after the reset shows the handler
// survived.
TEST_F(RegistryTest, ResetDropsChangesButKeepsListenersAndHandlers) {
  class Fixed : public ConfigKeyHandler {
   public:
    Value Get() override { return Value(7); }
    bool Set(const Value&) override { return true; }
  };
  CallLog log;
  Listen("log", log.Recorder());
  ASSERT_TRUE(registry().AddHandler("handled_across_reset", std::make_shared<Fixed>()));
  ASSERT_TRUE(registry().Set("tracking_mode", "precise", true));
  registry().SetSectionFile("/nonexistent/settings.json", "configuration");
  // Cleared so that only calls made after this point are counted.
  log.calls.clear();

  ASSERT_TRUE(registry().ResetDefaults());
  EXPECT_TRUE(log.calls.empty());  // registering calls no listener
  EXPECT_EQ(Dump("tracking_mode"), ValueDump(Value("balanced"), true));
  EXPECT_TRUE(registry().UserValues().empty());
  int32_t n = 0;
  EXPECT_TRUE(registry().GetInt("handled_across_reset", n));
  EXPECT_EQ(n, 7);
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", true));
  EXPECT_EQ(log.calls, std::vector<std::string>{"tracking_mode=" + ValueDump(Value("fast"), true)});
  // With no section file recorded, nothing can be saved even though there is a user value.
  EXPECT_FALSE(registry().SaveSection("configuration"));  // the section file was dropped
}

}  // namespace
}  // namespace registry_test
