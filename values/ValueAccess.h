#ifndef VALUES_VALUEACCESS_H
#define VALUES_VALUEACCESS_H

#include <type_traits>
#include <utility>
#include <variant>

#include "values/Value.h"

// Internal to values/: lets the conversions and the JSON writer switch on the
// held type once instead of asking Get<T>() type by type, and the JSON reader
// build a held value in place. Not for other folders, which use the typed
// accessor and the constructors.
struct ValueAccess {
  // Positions of the held types, in the order of Value::Held.
  enum Kind : std::size_t {
    kNothing = 0,
    kPointer,
    kBool,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kFloat,
    kDouble,
    kLongDouble,
    kString,
    kList,
    kObject,
  };

  template <Kind K, typename T>
  static constexpr bool kAt = std::is_same_v<std::variant_alternative_t<K, Value::Held>, T>;
  static_assert(kAt<kPointer, void*> && kAt<kBool, bool> && kAt<kInt32, int32_t> &&
                kAt<kUInt32, uint32_t> && kAt<kInt64, int64_t> && kAt<kUInt64, uint64_t> &&
                kAt<kFloat, float> && kAt<kDouble, double> && kAt<kLongDouble, long double> &&
                kAt<kString, std::string> && kAt<kList, ValueList> && kAt<kObject, ValueMap>,
                "Kind must follow the order of Value::Held");

  static Kind KindOf(const Value& v) noexcept { return static_cast<Kind>(v.held_.index()); }

  // The held T; the caller has checked KindOf.
  template <typename T>
  static const T& Ref(const Value& v) noexcept {
    return *std::get_if<T>(&v.held_);
  }

  // Releases the held value and holds a T made from `args` in its place
  // (no temporary Value); returns it. T is a held type as the constructors
  // store it: never float or long double.
  template <typename T, typename... Args>
  static T& Emplace(Value& v, Args&&... args) {
    static_assert(!std::is_same_v<T, float> && !std::is_same_v<T, long double>, "not stored by the constructors");
    return v.held_.template emplace<T>(std::forward<Args>(args)...);
  }
};

#endif  // VALUES_VALUEACCESS_H
