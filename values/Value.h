#ifndef VALUES_VALUE_H
#define VALUES_VALUE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class Value;

// A list of values, in order.
using ValueList = std::vector<Value>;
// Members by key. std::string orders keys byte-wise as unsigned bytes, so a
// key that is a prefix of a longer one comes first.
using ValueMap = std::map<std::string, Value>;

// The one dynamically typed value of the system: a setting, an element of a
// list setting, a parsed JSON document, the source of a MessagePack encoding.
//
// A Value owns exactly one held value of these types:
//   void*        the null marker when null (JSON null, an absent key, a value
//                to erase); a non-null pointer only through Pointer()
//   bool, int32_t, uint32_t, int64_t, uint64_t, double
//   std::string  bytes; no encoding is enforced
//   ValueList, ValueMap
// float and long double are recognised by the held-type tests but stored only
// through the factories Float() and LongDouble(): every constructor widens a
// float to double. Nothing() makes the state of an empty holder, which is not
// the null marker and answers false to every held-type test.
//
// Copying copies the held value completely (lists and objects recursively).
// A Value has no locking: concurrent reads are safe, a Value being modified
// must not be touched by another thread.
class Value {
 public:
  // The null marker.
  Value() noexcept : held_(static_cast<void*>(nullptr)) {}
  Value(std::nullptr_t) noexcept : held_(static_cast<void*>(nullptr)) {}

  Value(bool b) noexcept : held_(b) {}

  // Every integer type is held by width and signedness: up to 32 bits as
  // int32_t or uint32_t, 64 bits as int64_t or uint64_t (long and long long
  // alike).
  template <typename T,
            std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T n) noexcept : held_(Widen(n)) {}

  Value(float f) noexcept : held_(static_cast<double>(f)) {}
  Value(double d) noexcept : held_(d) {}

  // Texts. A string literal makes a text, never a bool.
  Value(const char* text) : held_(std::string(text)) {}
  Value(std::string_view text) : held_(std::string(text)) {}
  Value(const std::string& text) : held_(text) {}
  Value(std::string&& text) noexcept : held_(std::move(text)) {}

  Value(const ValueList& list) : held_(list) {}
  Value(ValueList&& list) noexcept : held_(std::move(list)) {}
  Value(const ValueMap& object) : held_(object) {}
  Value(ValueMap&& object) noexcept : held_(std::move(object)) {}

  // Any other pointer would silently become a bool.
  template <typename T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
  Value(T*) = delete;

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

  // Factories for the states that no operation of the system stores.
  static Value Float(float f) noexcept { return Value(Tag{}, f); }
  static Value LongDouble(long double d) noexcept { return Value(Tag{}, d); }
  // A non-null pointer is not the null marker; a null one is.
  static Value Pointer(void* p) noexcept { return Value(Tag{}, p); }
  static Value Nothing() noexcept { return Value(Tag{}, std::monostate{}); }

  // The typed accessor: the held value when this Value holds exactly T, else
  // null. T is one of the held types above; an int32_t is never returned as an
  // int64_t, a double never as a long double.
  template <typename T>
  const T* Get() const noexcept {
    return std::get_if<T>(&held_);
  }
  template <typename T>
  T* Get() noexcept {
    return std::get_if<T>(&held_);
  }

  void Swap(Value& other) noexcept { held_.swap(other.held_); }

 private:
  friend struct ValueAccess;
  using Held = std::variant<std::monostate, void*, bool, int32_t, uint32_t, int64_t, uint64_t,
                            float, double, long double, std::string, ValueList, ValueMap>;

  struct Tag {};
  template <typename T>
  Value(Tag, T v) noexcept : held_(v) {}

  template <typename T>
  static auto Widen(T n) noexcept {
    static_assert(sizeof(T) <= 8, "integers wider than 64 bits are not held");
    if constexpr (sizeof(T) <= 4) {
      if constexpr (std::is_signed_v<T>) {
        return static_cast<int32_t>(n);
      } else {
        return static_cast<uint32_t>(n);
      }
    } else if constexpr (std::is_signed_v<T>) {
      return static_cast<int64_t>(n);
    } else {
      return static_cast<uint64_t>(n);
    }
  }

  Held held_;
};

// Held-type tests. Each is true only for the one held type it names; a Value
// made with Nothing() answers false to all of them. A list is tested with
// Get<ValueList>().
bool ValueIsNull(const Value& v) noexcept;  // the null marker (null void*)
bool ValueIsBool(const Value& v) noexcept;
bool ValueIsInt32(const Value& v) noexcept;
bool ValueIsUInt32(const Value& v) noexcept;
bool ValueIsInt64(const Value& v) noexcept;
bool ValueIsUInt64(const Value& v) noexcept;
bool ValueIsFloat(const Value& v) noexcept;
bool ValueIsDouble(const Value& v) noexcept;  // double only, not long double
bool ValueIsLongDouble(const Value& v) noexcept;
bool ValueIsString(const Value& v) noexcept;
bool ValueIsObject(const Value& v) noexcept;

// Conversions. None fails or throws:
//  - numbers from bool give 1 or 0; between integer types the value is
//    reduced modulo the target's width; integers to floating point round to
//    nearest;
//  - doubles to integers truncate toward zero; NaN gives 0 and values outside
//    the target's range saturate. To uint32_t the double is first truncated
//    as an int64_t and its low 32 bits are taken (-1.0 gives 4294967295); to
//    uint64_t values from 2^63 up convert exactly, smaller ones as an int64_t
//    reinterpreted (-1.0 gives the largest uint64_t);
//  - numbers from texts are read from the start of the text by the classic-
//    locale stream extraction of the target type (leading white space
//    skipped, the rest ignored; no number gives 0);
//  - the null marker, lists, objects, a held float, a non-null pointer and
//    Nothing() give 0.
bool ValueToBool(const Value& v) noexcept;
int32_t ValueToInt32(const Value& v);
uint32_t ValueToUInt32(const Value& v);
int64_t ValueToInt64(const Value& v);
uint64_t ValueToUInt64(const Value& v);
float ValueToFloat(const Value& v);
double ValueToDouble(const Value& v);
// A text as it stands; any other value in its display form (JSON without
// quotes, see WriteJson); the empty text for what the writer cannot write.
std::string ValueToString(const Value& v);

// Compact JSON with slash escaping (WriteJson with quoted on, indent -1).
std::ostream& operator<<(std::ostream& out, const Value& v);

#endif  // VALUES_VALUE_H
