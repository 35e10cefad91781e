/*
 * Tests how registry sections are loaded from and saved to JSON files. LoadFile throws a message
 * for each kind of failure, and TryLoadFile prints that message or stays silent. Other tests
 * cover: a failed load still recording the section file, a loaded section applied as persisted
 * sets, which file a save goes to, doubles reading back exactly with non-finite ones becoming
 * null, and a persisted camera mode written at once. CapturedStdout moves descriptor 1 onto a
 * file, so the test can read what TryLoadFile writes to standard output.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

#include "tests/values/registry/RegistryTestSupport.h"

namespace registry_test {
namespace {

std::string D(const Value& v) { return ValueDump(v, true); }

// What TryLoadFile writes to standard output, read back through a file put
// in place of descriptor 1.
class CapturedStdout {
 public:
  // Buffered cout output is flushed first so it still reaches the real output. Descriptor 1 is
  // saved with dup, the file is placed on it with dup2, and the extra descriptor is closed. Finish
  // must be called to restore it.
  explicit CapturedStdout(const std::string& path) : path_(path) {
    std::cout.flush();
    saved_ = ::dup(1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  // Flushes again so that everything written through cout reaches the file before descriptor 1 is
  // restored and the file is read.
  std::string Finish() {
    std::cout.flush();
    ::dup2(saved_, 1);
    ::close(saved_);
    return ReadBytes(path_);
  }

 private:
  std::string path_;
  int saved_;
};

// Returns the runtime_error text, or "no error" when the load succeeds; other exception types pass
// through.
std::string LoadError(const std::string& path, const std::string& section) {
  try {
    ConfigRegistry::Instance().LoadFile(path, section);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(RegistryTest, LoadFailuresThrowTheirMessages) {
  const TempFolder folder;
  struct Case {
    const char* name;
    const char* content;  // null: no file; "<dir>": a folder
    std::string message;  // with @ for the path
  };
  const Case cases[] = {
      {"missing file", nullptr, "Configuration file @ not found"},
      {"empty file", "", "Error parsing config file: @"},
      {"not JSON", "configuration = 1", "Error parsing config file: @"},
      {"top-level array", R"([{"configuration": {}}])", "Error parsing config file: @"},
      {"a folder", "<dir>", "Error parsing config file: @"},
      {"no such section", R"({"other": {"image_width": 320}})",
       "Section 'configuration' not found: @"},
      {"section not an object", R"({"configuration": [1, 2]})",
       "Section 'configuration' not found: @"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file name, so a folder or file made by an earlier case cannot affect
    // a later one.
    const std::string path = folder / ("case" + std::to_string(n++) + ".json");
    if (c.content != nullptr && std::string(c.content) == "<dir>") {
      fs::create_directory(path);
    } else if (c.content != nullptr) {
      WriteBytes(path, c.content);
    }
    std::string expected = c.message;
    // Each message holds one @, e.g. "Configuration file @ not found" gets the full path in its
    // place.
    expected.replace(expected.find('@'), 1, path);
    EXPECT_EQ(LoadError(path, "configuration"), expected) << c.name;

    CapturedStdout quiet(folder / "quiet.txt");
    const bool quietResult = registry().TryLoadFile(path, false, "configuration");
    const std::string quietOutput = quiet.Finish();
    CapturedStdout reported(folder / "reported.txt");
    const bool reportedResult = registry().TryLoadFile(path, true, "configuration");
    const std::string reportedOutput = reported.Finish();
    // The quiet call prints nothing. The reported call prints exactly the thrown message with no
    // line break, and both return false.
    EXPECT_FALSE(quietResult) << c.name;
    EXPECT_EQ(quietOutput, "") << c.name;
    EXPECT_FALSE(reportedResult) << c.name;
    EXPECT_EQ(reportedOutput, expected) << c.name;  // no line break after it
  }
  // No failing case applied any value.
  EXPECT_TRUE(registry().UserValues().empty());
}

TEST_F(RegistryTest, AFailedLoadStillRecordsTheSectionFile) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  // The file does not exist, so loading fails, yet the path is recorded for the section. The later
  // save creates the file with two-space indentation and no final line break.
  EXPECT_FALSE(registry().TryLoadFile(path, false, "configuration"));
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", true));
  ASSERT_TRUE(registry().SaveSection("configuration"));
  EXPECT_EQ(ReadBytes(path), "{\n  \"configuration\": {\n    \"tracking_mode\": \"fast\"\n  }\n}");
}

TEST_F(RegistryTest, LoadAppliesTheSectionAsPersistedSets) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  WriteBytes(path, R"({
    "configuration": {
      "camera_mode": "QVGA",
      "tracking_mode": "balanced",
      "interaction_box_height": 250,
      "websockets_port": 7000,
      "no_such_key": 1
    },
    "other": {"image_processing_flipped": true},
    "version": 3
  })");
  CallLog log;
  Listen("log", log.Recorder());
  EXPECT_TRUE(registry().TryLoadFile(path, true, "configuration"));

  // Only changes call listeners: tracking_mode already held "balanced", so it fires nothing but is
  // still recorded as a user value.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"camera_mode=" + D(Value("QVGA")),
                                                 "interaction_box_height=" + D(Value(250))}));
  // Internal and unknown keys are ignored; an unchanged value still counts
  // as the user's, so that the next save keeps it.
  EXPECT_EQ(Dump("websockets_port"), D(Value(6437)));
  EXPECT_EQ(Dump("image_processing_flipped"), D(Value(false)));
  const ValueMap user = registry().UserValues();
  EXPECT_EQ(ValueToJson(Value(user), true, false),
            R"({"camera_mode":"QVGA","interaction_box_height":250,"tracking_mode":"balanced"})");
  int32_t w, h, scale;
  registry().GetImageSize(w, h, scale);
  EXPECT_EQ(std::vector<int32_t>({w, h, scale}), std::vector<int32_t>({320, 240, 2}));

  // Saving writes the user values back into their section, keeping the rest.
  ASSERT_TRUE(registry().SaveSection("configuration"));
  // Saving rewrites only the configuration member and keeps the "other" section and "version".
  EXPECT_EQ(
      ValueToJson(ParseJson(ReadBytes(path)), true, false),
      R"({"configuration":{"camera_mode":"QVGA","interaction_box_height":250,)"
      R"("tracking_mode":"balanced"},"other":{"image_processing_flipped":true},"version":3})");
}

TEST_F(RegistryTest, SaveWritesTheSectionIntoTheRightFile) {
  const TempFolder folder;
  const std::string first = folder / "first.json";
  const std::string second = folder / "second.json";

  // Nothing to save, or nowhere to save it: false, no file touched.
  EXPECT_FALSE(registry().SaveSection("configuration"));
  ASSERT_TRUE(registry().Set("tracking_mode", "fast", true));
  EXPECT_FALSE(registry().SaveSection("configuration"));
  ASSERT_TRUE(registry().ResetDefaults());
  registry().SetSectionFile(first, "configuration");
  EXPECT_FALSE(registry().SaveSection("configuration"));
  EXPECT_FALSE(Exists(first));

  // The first file recorded is the default for sections without their own.
  registry().SetSectionFile(second, "gestures");
  ASSERT_TRUE(registry().Set("tracking_mode", "fast/precise", true));
  // "elsewhere" has no file of its own, so it goes to first, the first file recorded. The file
  // keeps the slash as written, while the compact dump below writes it as "\/".
  ASSERT_TRUE(registry().SaveSection("elsewhere"));
  EXPECT_EQ(ReadBytes(first),
            "{\n  \"elsewhere\": {\n    \"tracking_mode\": \"fast/precise\"\n  }\n}");
  ASSERT_TRUE(registry().SaveSection("gestures"));
  EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(second)), true, false),
            R"({"gestures":{"tracking_mode":"fast\/precise"}})");

  // A damaged file is replaced by the section alone.
  WriteBytes(second, "{\"gestures\": {\"tracking_mode\": ");
  ASSERT_TRUE(registry().SaveSection("gestures"));
  EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(second)), true, false),
            R"({"gestures":{"tracking_mode":"fast\/precise"}})");
  EXPECT_FALSE(Exists(second + ".tmp"));
}

TEST_F(RegistryTest, SavedNumbersReadBackExactlyAndNonFiniteOnesAsNull) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  registry().SetSectionFile(path, "configuration");
  // Each value needs up to 17 significant digits, e.g. nextafter(1.0, 2.0) is 1 + 2^-52.
  const double exact[] = {0.1 + 0.2,
                          1234567.0,
                          1e-300,
                          -2.5e300,
                          1.0 / 3.0,
                          static_cast<double>(0.1f),
                          std::nextafter(1.0, 2.0)};
  ValueList numbers(std::begin(exact), std::end(exact));
  ASSERT_TRUE(registry().Set("screen_calibration1", Value(numbers), true));
  ASSERT_TRUE(registry().Set("autoplane_time_window",
                             Value(std::numeric_limits<double>::infinity()), true));
  ASSERT_TRUE(registry().Set("autoplane_warmup_time",
                             Value(-std::numeric_limits<double>::infinity()), true));
  ASSERT_TRUE(registry().Set("autoplane_function_speed",
                             Value(std::numeric_limits<double>::quiet_NaN()), true));
  ASSERT_TRUE(registry().SaveSection("configuration"));

  // Reset first so that the values checked afterwards can only come from the file.
  ASSERT_TRUE(registry().ResetDefaults());
  ASSERT_TRUE(registry().TryLoadFile(path, true, "configuration"));
  const Value loaded = registry().Entries().at("screen_calibration1").value;
  const ValueList* list = loaded.Get<ValueList>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(ValueToDouble((*list)[i]), exact[i]) << i;  // 1234567 comes back as an integer
  }
  EXPECT_EQ(Dump("autoplane_time_window"), "null");
  EXPECT_EQ(Dump("autoplane_warmup_time"), "null");
  EXPECT_EQ(Dump("autoplane_function_speed"), "null");
}

TEST_F(RegistryTest, PersistedCameraModeIsSavedInTheConfigurationSection) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  registry().SetSectionFile(path, "configuration");
  // The mode already in force is still saved when persisted.
  EXPECT_TRUE(registry().SetCameraMode(2, true));
  EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(path)), true, false),
            R"({"configuration":{"camera_mode":"HVGA"}})");

  EXPECT_TRUE(registry().SetCameraMode(3, true));
  EXPECT_EQ(UserDump("camera_mode"), D(Value("QVGA")));
  EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(path)), true, false),
            R"({"configuration":{"camera_mode":"QVGA"}})");
  int32_t w, h, scale;
  registry().GetImageSize(w, h, scale);
  EXPECT_EQ(std::vector<int32_t>({w, h, scale}), std::vector<int32_t>({320, 240, 2}));
  EXPECT_EQ(registry().GetCameraMode(), 3);

  // Without persist the file and the user values stay as they were.
  EXPECT_TRUE(registry().SetCameraMode(1, false));
  EXPECT_EQ(UserDump("camera_mode"), D(Value("QVGA")));
  EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(path)), true, false),
            R"({"configuration":{"camera_mode":"QVGA"}})");
}

}  // namespace
}  // namespace registry_test
