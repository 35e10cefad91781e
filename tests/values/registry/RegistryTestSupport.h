#ifndef TESTS_VALUES_REGISTRY_REGISTRYTESTSUPPORT_H
#define TESTS_VALUES_REGISTRY_REGISTRYTESTSUPPORT_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/values/ValueDump.h"
#include "values/ConfigRegistry.h"
#include "values/Json.h"

namespace registry_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vorn-registry-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline Value ParseJson(const std::string& text) {
  std::istringstream in(text);
  Value v = Value::Nothing();
  ReadJson(in, v);
  return v;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The current value of a registered key, by its typed dump ("missing" when
// the key has no entry).
inline std::string Dump(const std::string& key) {
  const auto entries = ConfigRegistry::Instance().Entries();
  const auto it = entries.find(key);
  return it == entries.end() ? "missing" : ValueDump(it->second.value, /*typed=*/true);
}

// The user value recorded for a key ("none" when there is none).
inline std::string UserDump(const std::string& key) {
  const ValueMap user = ConfigRegistry::Instance().UserValues();
  const auto it = user.find(key);
  return it == user.end() ? "none" : ValueDump(it->second, /*typed=*/true);
}

// Records every listener call as "key=typed dump".
class CallLog {
 public:
  ConfigRegistry::Listener Recorder(const std::string& tag = "") {
    return [this, tag](const std::string& key, const Value& value) {
      calls.push_back(tag + key + "=" + ValueDump(value, /*typed=*/true));
    };
  }
  std::vector<std::string> calls;
};

// Every test starts from the default table with no listeners of its own.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry().ResetDefaults()); }
  void TearDown() override {
    for (const std::string& name : listenerNames_) registry().RemoveListener(name);
  }

  static ConfigRegistry& registry() { return ConfigRegistry::Instance(); }

  void Listen(const std::string& name, ConfigRegistry::Listener listener) {
    listenerNames_.push_back(name);
    registry().AddListener(name, std::move(listener));
  }

 private:
  std::vector<std::string> listenerNames_;
};

}  // namespace registry_test

#endif  // TESTS_VALUES_REGISTRY_REGISTRYTESTSUPPORT_H
