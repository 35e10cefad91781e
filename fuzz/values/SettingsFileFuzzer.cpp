// Loads arbitrary bytes as a settings file into the default registry. Beyond
// not crashing, hanging or leaking: a load never adds keys, changes a
// category or changes an internal setting, and once a section loaded, saving
// it and loading the saved file again settles after one pass (the first pass
// may turn an integral double or -0.0 into an integer, or a non-finite double
// into null).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "values/ConfigRegistry.h"
#include "values/Json.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// One folder for the whole run, on a memory file system when there is one:
// every save syncs its file.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vorn-settings-fuzz-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    static std::string toRemove = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(toRemove, ignored);
    });
    return pattern;
  }();
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves the section and loads the saved file into fresh defaults; returns
// the saved text.
std::string SaveAndReload(ConfigRegistry& registry, const std::string& path) {
  Check(registry.SaveSection("configuration"));
  const std::string saved = ReadFile(path);
  Check(registry.ResetDefaults());
  Check(registry.TryLoadFile(path, false, "configuration"));
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/settings.json";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good());
  }
  ConfigRegistry& registry = ConfigRegistry::Instance();
  Check(registry.ResetDefaults());
  const auto defaults = registry.Entries();

  const bool loaded = registry.TryLoadFile(path, false, "configuration");
  const auto entries = registry.Entries();
  Check(entries.size() == defaults.size());
  for (const auto& [key, entry] : entries) {
    const auto& before = defaults.at(key);
    Check(entry.category == before.category);
    if (entry.category != kConfigUser) {
      Check(ValueToJson(entry.value, true, false) == ValueToJson(before.value, true, false));
    }
  }
  for (const auto& [key, value] : registry.UserValues()) {
    Check(entries.at(key).category == kConfigUser);
  }
  if (!loaded || registry.UserValues().empty()) return 0;

  SaveAndReload(registry, path);
  const std::string second = SaveAndReload(registry, path);
  const std::string third = SaveAndReload(registry, path);
  Check(second == third);
  return 0;
}
