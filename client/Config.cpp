/*
 * Implements Config's typed accessors on top of the ConfigHandler that the implementation
 * currently reports as active. Setters wrap each value in a Value (lists in a ValueList) and pass
 * it to the handler's Set. Getters fetch a Value with Get and convert it with the ValueTo
 * functions, reading a list's first element as a scalar and a scalar as a list of one. With no
 * active handler, setters return false and getters return the type's default; GetDetailedType
 * instead falls back to the embedded handler.
 */
#include "client/Config.h"

#include <utility>

#include "client/ConfigInternal.h"
#include "client/internal/ConfigHandler.h"
#include "client/internal/ConfigImplementation.h"
#include "values/Value.h"

namespace Vorn {

// Fails the build if Config or ConfigInternal gains a data member beyond what Interface holds.
static_assert(sizeof(Config) == sizeof(Interface) && sizeof(ConfigInternal) == sizeof(Interface),
              "handle classes add no data");

namespace {

template <class T>
bool StoreScalar(ConfigHandler* handler, const std::string& key, T value) {
  // A null handler yields false without building a Value; otherwise the result is whatever the
  // handler's Set returns.
  return handler != nullptr && handler->Set(key, Value(value));
}

// The conversion of the value, or of a list's first element; T() for an
// absent key or an empty list.
template <class T, class Convert>
T ReadScalar(ConfigHandler* handler, const std::string& key, Convert convert) {
  if (handler == nullptr) return T();
  const Value value = handler->Get(key);
  // The list test comes before the null test, so an empty list gives T(), and a stored list [3, 4]
  // read with GetInt32 gives 3.
  if (const ValueList* list = value.Get<ValueList>()) return list->empty() ? T() : convert(list->front());
  // Null is checked before convert, so the conversion functions are never handed a null Value
  // here.
  if (ValueIsNull(value)) return T();
  return convert(value);
}

template <class T>
bool StoreList(ConfigHandler* handler, const std::string& key, const std::vector<T>& values) {
  if (handler == nullptr) return false;
  ValueList list;
  list.reserve(values.size());
  // Elements keep their order, and an empty vector stores an empty ValueList rather than a null.
  for (const T& element : values) list.emplace_back(element);
  return handler->Set(key, Value(std::move(list)));
}

// The conversion of each element of a list, or a list of the one converted
// scalar; empty for an absent key.
template <class T, class Convert>
std::vector<T> ReadList(ConfigHandler* handler, const std::string& key, Convert convert) {
  std::vector<T> result;
  if (handler == nullptr) return result;
  const Value value = handler->Get(key);
  // A stored list [1, 2, 3] gives three converted elements, a stored scalar 5 gives {5}, and a
  // null gives an empty vector.
  if (const ValueList* list = value.Get<ValueList>()) {
    result.reserve(list->size());
    for (const Value& element : *list) result.push_back(convert(element));
  } else if (!ValueIsNull(value)) {
    result.push_back(convert(value));
  }
  return result;
}

}  // namespace

// Each default-constructed Config gets its own new ConfigImplementation; copies of that Config
// share it.
Config::Config() : Interface(std::make_shared<ConfigImplementation>()) {}

Config::Config(std::shared_ptr<ConfigImplementation> implementation) : Interface(std::move(implementation)) {}

Config::~Config() = default;

ConfigImplementation* Config::Implementation() const {
  // The static_cast relies on the stored implementation being a ConfigImplementation, which both
  // constructors guarantee by taking one.
  return static_cast<ConfigImplementation*>(GetImplementation());
}

// Looked up on every call, so each operation uses whichever handler is active at that moment, and
// the result may be null.
ConfigHandler* Config::Handler() const { return Implementation()->GetActiveHandler(); }

bool Config::SetBool(const std::string& key, bool value) { return StoreScalar(Handler(), key, value); }
bool Config::SetInt32(const std::string& key, int32_t value) { return StoreScalar(Handler(), key, value); }
bool Config::SetInt64(const std::string& key, int64_t value) { return StoreScalar(Handler(), key, value); }
bool Config::SetUInt32(const std::string& key, uint32_t value) { return StoreScalar(Handler(), key, value); }
bool Config::SetUInt64(const std::string& key, uint64_t value) { return StoreScalar(Handler(), key, value); }
bool Config::SetFloat(const std::string& key, float value) {
  // The float is widened here, before the Value is built, so the stored Value never holds a float.
  return StoreScalar(Handler(), key, static_cast<double>(value));
}
bool Config::SetDouble(const std::string& key, double value) { return StoreScalar(Handler(), key, value); }
bool Config::SetString(const std::string& key, const std::string& value) {
  // The explicit template argument makes T a const reference, so the string is not copied just to
  // reach the Value constructor.
  return StoreScalar<const std::string&>(Handler(), key, value);
}

bool Config::GetBool(const std::string& key) const { return ReadScalar<bool>(Handler(), key, ValueToBool); }
int32_t Config::GetInt32(const std::string& key) const {
  return ReadScalar<int32_t>(Handler(), key, ValueToInt32);
}
int64_t Config::GetInt64(const std::string& key) const {
  return ReadScalar<int64_t>(Handler(), key, ValueToInt64);
}
uint32_t Config::GetUInt32(const std::string& key) const {
  return ReadScalar<uint32_t>(Handler(), key, ValueToUInt32);
}
uint64_t Config::GetUInt64(const std::string& key) const {
  return ReadScalar<uint64_t>(Handler(), key, ValueToUInt64);
}
// Reads through ValueToFloat even though floats are stored as doubles.
float Config::GetFloat(const std::string& key) const { return ReadScalar<float>(Handler(), key, ValueToFloat); }
double Config::GetDouble(const std::string& key) const {
  return ReadScalar<double>(Handler(), key, ValueToDouble);
}
std::string Config::GetString(const std::string& key) const {
  return ReadScalar<std::string>(Handler(), key, ValueToString);
}

bool Config::SetBoolList(const std::string& key, const std::vector<bool>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetInt32List(const std::string& key, const std::vector<int32_t>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetInt64List(const std::string& key, const std::vector<int64_t>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetUInt32List(const std::string& key, const std::vector<uint32_t>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetUInt64List(const std::string& key, const std::vector<uint64_t>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetFloatList(const std::string& key, const std::vector<float>& values) {
  // Value widens each float to a double.
  return StoreList(Handler(), key, values);
}
bool Config::SetDoubleList(const std::string& key, const std::vector<double>& values) {
  return StoreList(Handler(), key, values);
}
bool Config::SetStringList(const std::string& key, const std::vector<std::string>& values) {
  return StoreList(Handler(), key, values);
}

std::vector<bool> Config::GetBoolList(const std::string& key) const {
  return ReadList<bool>(Handler(), key, ValueToBool);
}
std::vector<int32_t> Config::GetInt32List(const std::string& key) const {
  return ReadList<int32_t>(Handler(), key, ValueToInt32);
}
std::vector<int64_t> Config::GetInt64List(const std::string& key) const {
  return ReadList<int64_t>(Handler(), key, ValueToInt64);
}
std::vector<uint32_t> Config::GetUInt32List(const std::string& key) const {
  return ReadList<uint32_t>(Handler(), key, ValueToUInt32);
}
std::vector<uint64_t> Config::GetUInt64List(const std::string& key) const {
  return ReadList<uint64_t>(Handler(), key, ValueToUInt64);
}
std::vector<float> Config::GetFloatList(const std::string& key) const {
  return ReadList<float>(Handler(), key, ValueToFloat);
}
std::vector<double> Config::GetDoubleList(const std::string& key) const {
  return ReadList<double>(Handler(), key, ValueToDouble);
}
std::vector<std::string> Config::GetStringList(const std::string& key) const {
  return ReadList<std::string>(Handler(), key, ValueToString);
}

bool Config::Erase(const std::string& key) {
  ConfigHandler* handler = Handler();
  // A key is removed by setting an empty Value; the returned bool is the handler's Set result.
  return handler != nullptr && handler->Set(key, Value());
}

bool Config::IsList(const std::string& key) const {
  ConfigHandler* handler = Handler();
  // Only the stored type is checked, so a key holding an empty list also counts.
  return handler != nullptr && handler->Get(key).Get<ValueList>() != nullptr;
}

// Only four types have codes here; a double, including one stored by SetFloat, falls through to 0.
int Config::GetType(const std::string& key) const {
  ConfigHandler* handler = Handler();
  if (handler == nullptr) return 0;
  const Value value = handler->Get(key);
  if (ValueIsBool(value)) return 1;
  if (ValueIsInt32(value)) return 2;
  if (ValueIsFloat(value)) return 6;
  if (ValueIsString(value)) return 8;
  return 0;
}

int Config::GetDetailedType(const std::string& key) const {
  ConfigHandler* handler = Handler();
  // Unlike every other method, this one falls back to the embedded handler when none is active, so
  // it can report types without an active handler.
  if (handler == nullptr) handler = &Implementation()->GetEmbeddedHandler();
  const Value value = handler->Get(key);
  if (ValueIsBool(value)) return 1;
  if (ValueIsInt32(value)) return 2;
  if (ValueIsInt64(value)) return 3;
  if (ValueIsUInt32(value)) return 4;
  if (ValueIsUInt64(value)) return 5;
  if (ValueIsFloat(value)) return 6;
  // A long double reports the same code, 7, as a double.
  if (ValueIsDouble(value) || ValueIsLongDouble(value)) return 7;
  if (ValueIsString(value)) return 8;
  return 0;
}

const Config::KeySet& Config::GetKeys() const {
  ConfigHandler* handler = Handler();
  // Without a handler, the caller gets a reference to the set from EmptyConfigKeySet rather than
  // to a temporary.
  return handler != nullptr ? handler->GetKeys() : EmptyConfigKeySet();
}

bool Config::Save() {
  ConfigHandler* handler = Handler();
  // Without a handler this returns false; otherwise the handler's own Save decides the result.
  return handler != nullptr && handler->Save();
}

// Copies the handle, so the ConfigInternal shares the implementation of config.
ConfigInternal::ConfigInternal(const Config& config) : Config(config) {}

ConfigInternal::~ConfigInternal() = default;

}  // namespace Vorn
