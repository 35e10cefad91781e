#ifndef CLIENT_CONFIG_H
#define CLIENT_CONFIG_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/Interface.h"

namespace Vorn {

class ConfigHandler;
class ConfigImplementation;

// Named settings of the tracking service. Copies share one store: a change
// made through one copy is seen by all. A freestanding Config keeps its
// settings in memory; the Config that a controller hands out
// (Controller::GetConfig) is the configuration of the controller's host, kept
// in step with the service.
//
// Values keep the type they were set with, except that single-precision
// numbers are stored as doubles. Getters convert what is stored: a number
// read as text gives its display text, a text read as a number is parsed from
// its start (0 when no number starts it), anything that cannot be converted
// gives false, 0 or the empty text. A scalar getter on a list reads its first
// element; a list getter on a scalar gives a list of one.
//
// Never fails: absent keys read as false, 0, the empty text or an empty list.
// A Config whose store has no handler (never one made by this library)
// refuses every change and reads as empty.
//
// Threads: a freestanding Config must be used by one thread at a time. The
// configuration of a host may be used from any thread; each call is atomic.
// A host's Config must not be used once static destruction has begun (its
// store is then being destroyed).
class Config : public Interface {
 public:
  using KeySet = std::set<std::string>;

  // A freestanding, in-memory configuration.
  Config();
  // A handle on an existing configuration (the client library makes these).
  explicit Config(std::shared_ptr<ConfigImplementation> implementation);
  ~Config() override;

  // Setters store the value under `key`, replacing any earlier value, and
  // return true when it was stored.
  bool SetBool(const std::string& key, bool value);
  bool SetInt32(const std::string& key, int32_t value);
  bool SetInt64(const std::string& key, int64_t value);
  bool SetUInt32(const std::string& key, uint32_t value);
  bool SetUInt64(const std::string& key, uint64_t value);
  // Stored as a double: GetType reports 0 and GetDetailedType 7 for it.
  bool SetFloat(const std::string& key, float value);
  bool SetDouble(const std::string& key, double value);
  bool SetString(const std::string& key, const std::string& value);

  bool GetBool(const std::string& key) const;
  int32_t GetInt32(const std::string& key) const;
  int64_t GetInt64(const std::string& key) const;
  uint32_t GetUInt32(const std::string& key) const;
  uint64_t GetUInt64(const std::string& key) const;
  float GetFloat(const std::string& key) const;
  double GetDouble(const std::string& key) const;
  std::string GetString(const std::string& key) const;

  // Lists, in order. An empty list is stored as an empty list (IsList true).
  bool SetBoolList(const std::string& key, const std::vector<bool>& values);
  bool SetInt32List(const std::string& key, const std::vector<int32_t>& values);
  bool SetInt64List(const std::string& key, const std::vector<int64_t>& values);
  bool SetUInt32List(const std::string& key, const std::vector<uint32_t>& values);
  bool SetUInt64List(const std::string& key, const std::vector<uint64_t>& values);
  // Each element stored as a double.
  bool SetFloatList(const std::string& key, const std::vector<float>& values);
  bool SetDoubleList(const std::string& key, const std::vector<double>& values);
  bool SetStringList(const std::string& key, const std::vector<std::string>& values);

  std::vector<bool> GetBoolList(const std::string& key) const;
  std::vector<int32_t> GetInt32List(const std::string& key) const;
  std::vector<int64_t> GetInt64List(const std::string& key) const;
  std::vector<uint32_t> GetUInt32List(const std::string& key) const;
  std::vector<uint64_t> GetUInt64List(const std::string& key) const;
  std::vector<float> GetFloatList(const std::string& key) const;
  std::vector<double> GetDoubleList(const std::string& key) const;
  std::vector<std::string> GetStringList(const std::string& key) const;

  // Removes `key`; true when it was there.
  bool Erase(const std::string& key);
  // True when `key` holds a list.
  bool IsList(const std::string& key) const;
  // Type code of the value of `key`: 1 bool, 2 int32, 6 float, 8 text; 0 for
  // anything else (absent key, list, double, 64-bit or unsigned integer).
  int GetType(const std::string& key) const;
  // 1 bool, 2 int32, 3 int64, 4 uint32, 5 uint64, 6 float, 7 double, 8 text;
  // 0 for an absent key or a list.
  int GetDetailedType(const std::string& key) const;
  // Every key, in order. The set belongs to the store: it stays valid and
  // unchanged only until the next change of the settings, so do not keep it
  // while another thread may change them.
  const KeySet& GetKeys() const;

  // Makes the changes since the last save permanent. For a host's
  // configuration this sends them to the service and waits for its answer: it
  // returns false while the configuration has not been loaded from a connected
  // service, or when the service refuses the change. A freestanding Config
  // saves trivially (true).
  bool Save();

 private:
  ConfigImplementation* Implementation() const;
  ConfigHandler* Handler() const;
};

}  // namespace Vorn

#endif  // CLIENT_CONFIG_H
