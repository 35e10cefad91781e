/*
 * Holds the process-wide settings: registered entries with a category, handlers that answer for
 * keys without an entry, and named listeners that Notify runs in name order after each change. Set
 * records persisted values in userValues_. SaveSection merges them as one section into the file
 * chosen through sectionFiles_ and writes it with WriteFileAtomically, while LoadFile feeds a JSON
 * section back through Set. LoadImageConfig fills the seven geometry fields from the kCameraModes
 * row that "camera_mode" names, else from the image_* keys. The operations that touch fields take
 * the one recursive mutex, so listeners and handlers can re-enter the registry.
 */
#include "values/ConfigRegistry.h"

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "values/AtomicFile.h"
#include "values/ConfigDefaults.h"
#include "values/Json.h"
#include "values/ScreenLocation.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Geometry of one mode; LoadImageConfig copies all seven numbers into the registry's fields at
// once.
struct CameraMode {
  const char* name;
  int32_t imageWidth, imageHeight;
  int32_t sourceWidth, sourceHeight;
  int32_t calibrationWidth, calibrationHeight;
  int32_t scale;
};

// Mode numbers are positions in this table plus one.
constexpr std::array<CameraMode, 5> kCameraModes{{
    {"VGA", 640, 480, 640, 480, 640, 480, 1},
    {"HVGA", 640, 240, 640, 240, 640, 480, 2},
    {"QVGA", 320, 240, 320, 240, 640, 480, 2},
    {"HHVGA", 640, 120, 640, 120, 640, 480, 4},
    {"QHVGA", 320, 120, 320, 120, 640, 480, 4},
}};
// Position 2 in kCameraModes, "HVGA": SetCameraMode falls back to it for an unknown number, and
// GetCameraMode returns it for an unknown name.
constexpr int32_t kDefaultCameraMode = 2;

// Exact, case-sensitive match; nullptr sends LoadImageConfig to the image_* keys instead.
const CameraMode* FindCameraMode(const std::string& name) {
  for (const CameraMode& mode : kCameraModes) {
    if (name == mode.name) return &mode;
  }
  return nullptr;
}

// Values that write the same compact JSON text count as equal, so a setting
// is not changed (nor its listeners called) by a value of another type or a
// double beyond six significant digits that reads the same.
bool SameText(const Value& a, const Value& b) {
  // Both sides use the compact form. Two values that cannot be written both give the empty text,
  // so they also count as equal.
  return ValueToJson(a, /*escapeSlash=*/true, /*pretty=*/false) ==
         ValueToJson(b, /*escapeSlash=*/true, /*pretty=*/false);
}

// Keys "screen_calibration0" to "screen_calibration9".
constexpr int kScreenKeys = 10;
constexpr const char* kCameraModeKey = "camera_mode";
constexpr const char* kCameraModeSection = "configuration";

}  // namespace

ConfigRegistry& ConfigRegistry::Instance() {
  static ConfigRegistry registry;
  return registry;
}

void ConfigRegistry::RegisterDefault(const std::string& key, const Value& value, int32_t category) {
  Lock lock(mutex_);
  // Overwrites silently; RegisterDefault does not look at handlers_, so an entry can shadow a
  // handler of the same key, because Visit and Set check values_ first.
  values_[key] = Entry{value, category};
}

bool ConfigRegistry::ResetDefaults() {
  Lock lock(mutex_);
  values_.clear();
  userValues_.clear();
  sectionFiles_.clear();
  for (const ConfigDefault& row : ConfigDefaultTable()) {
    RegisterDefault(row.key, row.value, row.category);
  }
  const ScreenLocation& location = DefaultScreenLocation();
  for (int i = 0; i < kScreenKeys; ++i) {
    ValueList numbers;
    // Only index 0 gets the default location's numbers; the other nine keys hold an empty list.
    if (i == 0) numbers.assign(location.begin(), location.end());
    RegisterDefault("screen_calibration" + std::to_string(i), Value(std::move(numbers)),
                    kConfigUser);
  }
  return LoadImageConfig();
}

void ConfigRegistry::Notify(const std::string& key, const Value& value) {
  // A listener may remove or replace itself or others. The callable is
  // copied so that replacing it does not destroy it while it runs, and the
  // next listener is found by name so that no iterator outlives a change.
  auto it = listeners_.begin();
  while (it != listeners_.end()) {
    const std::string name = it->first;
    const Listener call = it->second;
    call(key, value);  // an empty one throws std::bad_function_call
    // upper_bound of the saved name finds the next listener even if this one erased itself. A
    // listener added during the pass under a later name runs in this same pass; one under an
    // earlier name waits for the next change.
    it = listeners_.upper_bound(name);
  }
}

template <typename Use>
bool ConfigRegistry::Visit(const std::string& key, Use&& use) {
  const auto entry = values_.find(key);
  if (entry != values_.end()) {
    // A registered entry wins over a handler of the same key.
    use(entry->second.value);
    return true;
  }
  const auto handler = handlers_.find(key);
  if (handler == handlers_.end()) return false;
  // The handler may erase itself while it runs.
  const std::shared_ptr<ConfigKeyHandler> keep = handler->second;
  use(keep->Get());
  return true;
}

bool ConfigRegistry::Set(const std::string& key, const Value& value, bool persist) {
  Lock lock(mutex_);
  const auto entry = values_.find(key);
  if (entry != values_.end()) {
    const int32_t category = entry->second.category;
    // Any category other than 0 or 1 behaves like kConfigUser. Example: category 1 with persist
    // false passes; with persist true it is refused and nothing is recorded.
    if (category == kConfigFixed || (category == kConfigInternal && persist)) return false;
    if (SameText(value, entry->second.value)) {
      // A persisted set is persisted even when it changes nothing: otherwise
      // an earlier persisted value, or none, would be saved in its place.
      if (persist) userValues_[key] = entry->second.value;
      return true;
    }
    // The value is stored and recorded before Notify, so a listener that reads the key back sees
    // the new value.
    entry->second.value = value;
    if (persist) userValues_[key] = value;
    Notify(key, value);
    return true;
  }
  const auto handler = handlers_.find(key);
  if (handler == handlers_.end()) return false;
  const std::shared_ptr<ConfigKeyHandler> keep = handler->second;
  if (!keep->Set(value)) return false;
  // Listeners get `value` as passed in, not what the handler's Get would now return.
  Notify(key, value);
  return true;
}

bool ConfigRegistry::GetString(const std::string& key, std::string& out) {
  Lock lock(mutex_);
  // When Visit finds neither entry nor handler the lambda never runs, so `out` keeps its old
  // content.
  return Visit(key, [&](const Value& v) { out = ValueToString(v); });
}

bool ConfigRegistry::GetInt(const std::string& key, int32_t& out) {
  Lock lock(mutex_);
  return Visit(key, [&](const Value& v) { out = ValueToInt32(v); });
}

bool ConfigRegistry::Erase(const std::string& key) {
  Lock lock(mutex_);
  const auto handler = handlers_.find(key);
  if (handler == handlers_.end()) return false;
  // Released after the listeners have run, outside any of the maps.
  const std::shared_ptr<ConfigKeyHandler> removed = std::move(handler->second);
  handlers_.erase(handler);
  Notify(key, Value());
  return true;
}

bool ConfigRegistry::AddHandler(const std::string& key, std::shared_ptr<ConfigKeyHandler> handler) {
  if (!handler) return false;
  Lock lock(mutex_);
  // An entry for the key would hide the handler in Visit and Set, so the two are kept exclusive
  // here.
  if (handlers_.count(key) != 0 || values_.count(key) != 0) return false;
  // Stored before Get is called, so the handler's Get and the listeners can already reach the key
  // through the registry.
  handlers_.emplace(key, handler);
  const Value current = handler->Get();
  Notify(key, current);
  return true;
}

void ConfigRegistry::AddListener(const std::string& name, Listener listener) {
  Lock lock(mutex_);
  listeners_[name] = std::move(listener);
}

void ConfigRegistry::RemoveListener(const std::string& name) {
  Lock lock(mutex_);
  listeners_.erase(name);
}

void ConfigRegistry::SetSectionFile(const std::string& path, const std::string& section) {
  Lock lock(mutex_);
  // ResetDefaults empties sectionFiles_, so the first path recorded after a reset becomes the
  // default file again.
  if (sectionFiles_.empty()) sectionFiles_[std::string()] = path;
  sectionFiles_[section] = path;
}

void ConfigRegistry::LoadFile(const std::string& path, const std::string& section) {
  SetSectionFile(path, section);
  Value document;
  {
    // The file is closed before any member is applied. When ReadJson fails, `document` stays null
    // and fails the object test below; so does a file holding "[1,2]".
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("Configuration file " + path + " not found");
    ReadJson(in, document);
  }
  const ValueMap* root = document.Get<ValueMap>();
  if (root == nullptr) throw std::runtime_error("Error parsing config file: " + path);
  const auto member = root->find(section);
  const ValueMap* members = member == root->end() ? nullptr : member->second.Get<ValueMap>();
  if (members == nullptr) {
    throw std::runtime_error("Section '" + section + "' not found: " + path);
  }
  for (const auto& [key, value] : *members) {
    // Results are ignored: a fixed key is skipped, and a key with neither entry nor handler is
    // dropped without reaching userValues_, so SaveSection never writes it back.
    Set(key, value, /*persist=*/true);
  }
  // Runs after every member, so a "camera_mode" or image_* value from the file takes effect.
  if (!LoadImageConfig()) throw std::runtime_error("Error loading image config");
}

bool ConfigRegistry::TryLoadFile(const std::string& path, bool report, const std::string& section) {
  try {
    LoadFile(path, section);
    return true;
  } catch (const std::runtime_error& error) {
    if (report) std::cout << error.what() << std::flush;
    return false;
  }
}

bool ConfigRegistry::SaveSection(const std::string& section) {
  Lock lock(mutex_);
  // With no user values the file is left alone rather than given an empty section.
  if (userValues_.empty()) return false;
  auto file = sectionFiles_.find(section);
  // A section without its own file falls back to the default file under the "" key.
  if (file == sectionFiles_.end()) file = sectionFiles_.find(std::string());
  if (file == sectionFiles_.end()) return false;
  const std::string& path = file->second;
  try {
    // Only a file that does not exist starts empty. One that exists but
    // cannot be read fails the save: rewriting it with this section alone
    // would lose every other section.
    std::string old;
    const FileRead read = ReadWholeFile(path, old);
    if (read == FileRead::kFailed) return false;
    Value document;
    if (read == FileRead::kRead) {
      std::istringstream in(std::move(old));
      ReadJson(in, document);
    }
    // A damaged file (not a JSON object) is replaced.
    if (document.Get<ValueMap>() == nullptr) document = Value(ValueMap());
    (*document.Get<ValueMap>())[section] = Value(userValues_);
    const std::string text = ValueToJson(document, /*escapeSlash=*/false, /*pretty=*/true);
    return WriteFileAtomically(path, text);
  } catch (const std::exception&) {
    return false;  // out of memory while building the text; nothing was written
  }
}

bool ConfigRegistry::SetCameraMode(int32_t mode, bool persist) {
  Lock lock(mutex_);
  const bool known = mode >= 1 && mode <= static_cast<int32_t>(kCameraModes.size());
  // Example: mode 3 picks index 2, "QVGA"; mode 0 or 6 picks index 1, "HVGA".
  const CameraMode& chosen = kCameraModes[known ? mode - 1 : kDefaultCameraMode - 1];
  // The result is ignored: if the key refuses the change, LoadImageConfig below still reports the
  // unchanged mode.
  Set(kCameraModeKey, Value(chosen.name), persist);
  // A failed save does not change the return value.
  if (persist) SaveSection(kCameraModeSection);
  return LoadImageConfig();
}

int32_t ConfigRegistry::GetCameraMode() {
  Lock lock(mutex_);
  std::string name;
  // A non-string value is compared in ValueToString's form, so it matches a mode only if that text
  // equals a name exactly.
  if (!GetString(kCameraModeKey, name)) return kDefaultCameraMode;
  for (std::size_t i = 0; i < kCameraModes.size(); ++i) {
    if (name == kCameraModes[i].name) return static_cast<int32_t>(i) + 1;
  }
  return kDefaultCameraMode;
}

bool ConfigRegistry::LoadImageConfig() {
  Lock lock(mutex_);
  std::string name;
  if (GetString(kCameraModeKey, name)) {
    if (const CameraMode* mode = FindCameraMode(name)) {
      imageWidth_ = mode->imageWidth;
      imageHeight_ = mode->imageHeight;
      sourceWidth_ = mode->sourceWidth;
      sourceHeight_ = mode->sourceHeight;
      calibrationWidth_ = mode->calibrationWidth;
      calibrationHeight_ = mode->calibrationHeight;
      scale_ = mode->scale;
      return true;
    }
  }
  // && stops at the first missing key. Example: width and height found, "image_calib_width"
  // missing: those two fields change, the rest and scale_ keep their values, and false is
  // returned.
  return GetInt("image_width", imageWidth_) && GetInt("image_height", imageHeight_) &&
         GetInt("image_calib_width", calibrationWidth_) &&
         GetInt("image_calib_height", calibrationHeight_) &&
         GetInt("image_source_width", sourceWidth_) && GetInt("image_source_height", sourceHeight_);
}

// Only the fields change; the next LoadImageConfig, run by SetCameraMode, LoadFile or
// ResetDefaults, overwrites them.
void ConfigRegistry::SetImageSize(int32_t width, int32_t height, int32_t scale) {
  Lock lock(mutex_);
  imageWidth_ = width;
  imageHeight_ = height;
  scale_ = scale;
}

void ConfigRegistry::GetImageSize(int32_t& width, int32_t& height, int32_t& scale) {
  Lock lock(mutex_);
  width = imageWidth_;
  height = imageHeight_;
  scale = scale_;
}

void ConfigRegistry::SetSourceSize(int32_t width, int32_t height) {
  Lock lock(mutex_);
  sourceWidth_ = width;
  sourceHeight_ = height;
}

void ConfigRegistry::GetSourceSize(int32_t& width, int32_t& height) {
  Lock lock(mutex_);
  width = sourceWidth_;
  height = sourceHeight_;
}

void ConfigRegistry::SetCalibrationSize(int32_t width, int32_t height) {
  Lock lock(mutex_);
  calibrationWidth_ = width;
  calibrationHeight_ = height;
}

void ConfigRegistry::GetCalibrationSize(int32_t& width, int32_t& height) {
  Lock lock(mutex_);
  width = calibrationWidth_;
  height = calibrationHeight_;
}

std::map<std::string, ConfigRegistry::Entry> ConfigRegistry::Entries() {
  Lock lock(mutex_);
  return values_;
}

ValueMap ConfigRegistry::UserValues() {
  Lock lock(mutex_);
  return userValues_;
}
