#ifndef VALUES_CONFIGREGISTRY_H
#define VALUES_CONFIGREGISTRY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "values/ConfigKeyHandler.h"
#include "values/Value.h"

// What a user may do with a registered setting.
enum ConfigCategory : int32_t {
  kConfigFixed = 0,     // refuses every change through Set
  kConfigInternal = 1,  // may be set, never persisted
  kConfigUser = 2,      // may be set and persisted
};

// The process-wide registry of local settings: typed defaults with their
// categories, key handlers for keys without a default, named listeners, the
// camera image geometry derived from "camera_mode", and the JSON settings
// files that one section at a time is loaded from and saved into.
//
// Threads and locks: one recursive mutex guards every field, and every
// operation takes it, except LoadFile, which takes it per applied member
// (another thread may see a section partly applied). Listeners and key
// handlers are called on the calling thread with the mutex held; they may
// call the registry again from that thread, and a listener may add, replace
// or remove listeners, itself included. Errors of the mutex itself surface
// as std::system_error.
//
// Listeners are called after every change (Set, Erase, AddHandler), in
// ascending byte order of their names, with the key and the new value. A
// listener stored empty throws std::bad_function_call when its turn comes:
// the change has been made, the listeners after it are skipped and the
// exception reaches the caller of the operation.
class ConfigRegistry {
 public:
  using Listener = std::function<void(const std::string& key, const Value& value)>;

  struct Entry {
    Value value;
    int32_t category;
  };

  // The one instance, created empty on first use (safe against concurrent
  // first use) and destroyed at process exit.
  static ConfigRegistry& Instance();

  ConfigRegistry(const ConfigRegistry&) = delete;
  ConfigRegistry& operator=(const ConfigRegistry&) = delete;

  // Creates or replaces the entry of `key` with a copy of `value` in
  // `category`. Calls no listener.
  void RegisterDefault(const std::string& key, const Value& value, int32_t category);

  // Drops every entry, user value and section file (handlers and listeners
  // stay), registers the default table and the ten screen keys
  // "screen_calibration0" to "screen_calibration9" (index 0 holds
  // DefaultScreenLocation(), the others an empty list), then returns
  // LoadImageConfig(). Calls no listener.
  bool ResetDefaults();

  // For a registered key: false for category 0, and for category 1 with
  // `persist`; true otherwise. When the compact JSON text of `value` differs
  // from that of the current value, the entry takes `value` and the
  // listeners are called; when it is the same, nothing changes and no
  // listener is called. Either way, with `persist` the entry's (new) value is
  // recorded among the user values that SaveSection writes; a set without
  // `persist` leaves the user values alone.
  // For a key with a handler instead: the handler's Set result, with the
  // listeners called when it is true (`persist` is not used).
  // Any other key: false.
  bool Set(const std::string& key, const Value& value, bool persist);

  // The registered value, else the handler's, as ValueToString gives it.
  // False, leaving `out` untouched, when the key has neither.
  bool GetString(const std::string& key, std::string& out);
  // As GetString, converted with ValueToInt32.
  bool GetInt(const std::string& key, int32_t& out);

  // Removes the handler of `key` (never a registered entry). When there was
  // one, calls the listeners with the key and the null marker and returns
  // true; otherwise returns false and calls none.
  bool Erase(const std::string& key);

  // Stores `handler` for `key` and calls the listeners with the key and the
  // handler's Get(); returns true. False, storing nothing, when `handler` is
  // empty or the key already has a handler or a registered entry.
  bool AddHandler(const std::string& key, std::shared_ptr<ConfigKeyHandler> handler);

  // Stores `listener` under `name`, replacing a listener of that name.
  void AddListener(const std::string& name, Listener listener);
  // Removes the listener of that name, if any.
  void RemoveListener(const std::string& name);

  // Records `path` as the file of `section`. The first path recorded also
  // becomes the default file (section name ""), used by sections that have
  // none of their own.
  void SetSectionFile(const std::string& path, const std::string& section);

  // Records the section's file (even when loading then fails), reads the
  // file as JSON and applies every member of the object `section` with
  // Set(key, value, persist = true), in key order, ignoring the results;
  // then LoadImageConfig(). Throws std::runtime_error with the message
  //   "Configuration file <path> not found"        the file cannot be opened
  //   "Error parsing config file: <path>"          it is not a JSON object
  //   "Section '<section>' not found: <path>"      no such object member
  //   "Error loading image config"                 LoadImageConfig() failed
  // Members applied before a failure stay applied. Listener exceptions pass.
  void LoadFile(const std::string& path, const std::string& section);

  // LoadFile; true when it completes. A std::runtime_error from it gives
  // false, and with `report` its message on standard output (no line break,
  // flushed). Other exceptions pass.
  bool TryLoadFile(const std::string& path, bool report, const std::string& section);

  // Writes every user value (whichever section it was loaded from) as the
  // object `section` of the section's file, else of the default file,
  // keeping the file's other members; a file that does not exist, or whose
  // text is not a JSON object, is replaced by an object holding only the
  // section. A file that exists but cannot be opened or read fails the save
  // and stays as it is. The text is pretty JSON without slash escaping or a
  // final line break, numbers exact (non-finite doubles as null). The file
  // is replaced whole through a temporary file beside it, keeping its
  // permission bits; a path that is a symbolic link stays one and the file
  // it points to is replaced (see WriteFileAtomically): after any failure
  // the old file is as it was. False, touching nothing, when there are no
  // user values or no file is known; false on any failure. Throws nothing of
  // its own.
  bool SaveSection(const std::string& section);

  // Sets "camera_mode" to the name of `mode` (1 "VGA", 2 "HVGA", 3 "QVGA",
  // 4 "HHVGA", 5 "QHVGA"; any other number "HVGA") with Set and `persist`;
  // when persisting, also saves the section "configuration". Returns
  // LoadImageConfig().
  bool SetCameraMode(int32_t mode, bool persist);
  // The number of the mode named by "camera_mode" (names compared exactly);
  // 2 when the key is unknown or names no mode.
  int32_t GetCameraMode();

  // When "camera_mode" names a mode, sets all seven geometry fields from it
  // and returns true. Otherwise reads "image_width", "image_height",
  // "image_calib_width", "image_calib_height", "image_source_width" and
  // "image_source_height" with GetInt, in that order, each found key setting
  // its field at once, and returns false at the first unknown key (the scale
  // is left as it was).
  bool LoadImageConfig();

  void SetImageSize(int32_t width, int32_t height, int32_t scale);
  void GetImageSize(int32_t& width, int32_t& height, int32_t& scale);
  void SetSourceSize(int32_t width, int32_t height);
  void GetSourceSize(int32_t& width, int32_t& height);
  void SetCalibrationSize(int32_t width, int32_t height);
  void GetCalibrationSize(int32_t& width, int32_t& height);

  // Copies taken under the lock, for diagnostics and tests.
  std::map<std::string, Entry> Entries();
  ValueMap UserValues();

 private:
  ConfigRegistry() = default;

  // Calls every listener with (key, value). Requires mutex_.
  void Notify(const std::string& key, const Value& value);
  // Calls `use` with the registered value of `key`, else its handler's; false
  // when there is neither. Requires mutex_.
  template <typename Use>
  bool Visit(const std::string& key, Use&& use);

  std::recursive_mutex mutex_;
  // Every field below is guarded by mutex_.
  std::map<std::string, Entry> values_;
  std::map<std::string, std::shared_ptr<ConfigKeyHandler>> handlers_;
  ValueMap userValues_;
  std::map<std::string, std::string> sectionFiles_;  // "" names the default file
  std::map<std::string, Listener> listeners_;
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t calibrationWidth_ = 0;
  int32_t calibrationHeight_ = 0;
  int32_t scale_ = 0;
};

#endif  // VALUES_CONFIGREGISTRY_H
