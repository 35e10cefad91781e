/*
 * Implements the held-type tests and the conversions declared in Value.h. Each conversion asks
 * ValueAccess for the held kind once and switches on it. The numeric conversions share one switch,
 * ConvertNumber, which takes a traits struct per target type for the floating-point rules. Texts
 * are parsed by a per-thread stream reading the text's own bytes. Anything else that must become a
 * text goes through JsonWriter with unquoted, single-line options.
 */
#include "values/Value.h"

#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <streambuf>

#include "values/JsonWriter.h"
#include "values/ValueAccess.h"

namespace {

using Kind = ValueAccess::Kind;

// Reads a number from the start of a text with the classic-locale formatted
// extraction of T: white space skipped, the rest ignored, 0 when no number
// begins there, the type's limit on overflow. One stream per thread, pointed
// at the text without copying it.
class TextExtractor {
 public:
  // The classic locale keeps the decimal point and digit grouping fixed, whatever global locale
  // the program sets.
  TextExtractor() : in_(&buffer_) { in_.imbue(std::locale::classic()); }

  template <typename T>
  T Extract(const std::string& text) {
    // Points the get area at the caller's bytes, so the text must outlive this call. Extract does
    // not keep it afterwards.
    buffer_.Reset(text.data(), text.size());
    // Clears eofbit or failbit left by the previous extraction; without it the next >> would read
    // nothing and every later call on this thread would return 0.
    in_.clear();
    T result{};
    in_ >> result;
    return result;
  }

 private:
  class SpanBuffer : public std::streambuf {
   public:
    void Reset(const char* data, std::size_t size) {
      char* p = const_cast<char*>(data);  // the get area is only read
      setg(p, p, p + size);
    }
  };

  SpanBuffer buffer_;
  std::istream in_;
};

template <typename T>
T ExtractFromText(const std::string& text) {
  thread_local TextExtractor extractor;
  return extractor.Extract<T>(text);
}

// Truncation toward zero that saturates at I's limits and gives 0 for NaN,
// where a plain cast would be undefined.
template <typename I, typename F>
I TruncateSaturated(F d) noexcept {
  static_assert(std::is_signed_v<I>);
  if (std::isnan(d)) return 0;
  // For int32_t kLimit is 2147483648.0: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN, -2147483648.0
  // is not below -kLimit and casts exactly, and -2.7 truncates to -2.
  constexpr F kLimit = -static_cast<F>(std::numeric_limits<I>::min());  // 2^(N-1), exact
  if (d >= kLimit) return std::numeric_limits<I>::max();
  if (d < -kLimit) return std::numeric_limits<I>::min();
  return static_cast<I>(d);
}

template <typename F>
uint64_t FloatingToUInt64(F d) noexcept {
  // Values from 2^63 up to just below 2^64 fit uint64_t and cast directly (1.5e19 stays
  // 15000000000000000000); 2^64 and above give the maximum. Smaller values go through int64_t, so
  // -1.0 becomes -1 and then 18446744073709551615.
  constexpr F kTwo63 = static_cast<F>(9223372036854775808.0);
  if (d >= kTwo63) {
    if (d >= kTwo63 * 2) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(d);
  }
  return static_cast<uint64_t>(TruncateSaturated<int64_t>(d));
}

template <typename F>
uint32_t FloatingToUInt32(F d) noexcept {
  // Truncates as int64_t, then keeps the low 32 bits: -1.0 gives 4294967295, and 5e9 gives
  // 5000000000 - 4294967296 = 705032704.
  return static_cast<uint32_t>(TruncateSaturated<int64_t>(d));
}

// The target types' conversion rules, one traits struct per target.
struct ToInt32 {
  using T = int32_t;
  template <typename F>
  static T FromFloating(F d) noexcept { return TruncateSaturated<int32_t>(d); }
};
struct ToUInt32 {
  using T = uint32_t;
  template <typename F>
  static T FromFloating(F d) noexcept { return FloatingToUInt32(d); }
};
struct ToInt64 {
  using T = int64_t;
  template <typename F>
  static T FromFloating(F d) noexcept { return TruncateSaturated<int64_t>(d); }
};
struct ToUInt64 {
  using T = uint64_t;
  template <typename F>
  static T FromFloating(F d) noexcept { return FloatingToUInt64(d); }
};
struct ToFloat {
  using T = float;
  template <typename F>
  static T FromFloating(F d) noexcept { return static_cast<float>(d); }
};
struct ToDouble {
  using T = double;
  template <typename F>
  static T FromFloating(F d) noexcept { return static_cast<double>(d); }
};

// Bool and integer kinds convert by static_cast, the floating kinds by To::FromFloating, and a
// text by stream extraction of T. The null marker, a pointer, a held float, a list, an object and
// Nothing() fall to the default and give 0.
template <typename To>
typename To::T ConvertNumber(const Value& v) {
  using T = typename To::T;
  switch (ValueAccess::KindOf(v)) {
    case Kind::kBool:
      return ValueAccess::Ref<bool>(v) ? T(1) : T(0);
    // Integer to integer: the standard conversion reduces modulo 2^N.
    case Kind::kInt32:
      // For example, an int64_t of 5000000000 read as int32_t gives 705032704, and an int32_t of
      // -1 read as uint32_t gives 4294967295.
      return static_cast<T>(ValueAccess::Ref<int32_t>(v));
    case Kind::kUInt32:
      return static_cast<T>(ValueAccess::Ref<uint32_t>(v));
    case Kind::kInt64:
      return static_cast<T>(ValueAccess::Ref<int64_t>(v));
    case Kind::kUInt64:
      return static_cast<T>(ValueAccess::Ref<uint64_t>(v));
    case Kind::kDouble:
      return To::FromFloating(ValueAccess::Ref<double>(v));
    case Kind::kLongDouble:
      return To::FromFloating(ValueAccess::Ref<long double>(v));
    case Kind::kString:
      // Reads from the start of the text: " 12abc" gives 12, and "abc" gives 0.
      return ExtractFromText<T>(ValueAccess::Ref<std::string>(v));
    default:
      return T(0);
  }
}

}  // namespace

// Pointer() can store a non-null void*, so holding a void* is not enough; only a null one is the
// null marker.
bool ValueIsNull(const Value& v) noexcept {
  const auto* p = v.Get<void*>();
  return p != nullptr && *p == nullptr;
}
bool ValueIsBool(const Value& v) noexcept { return v.Get<bool>() != nullptr; }
bool ValueIsInt32(const Value& v) noexcept { return v.Get<int32_t>() != nullptr; }
bool ValueIsUInt32(const Value& v) noexcept { return v.Get<uint32_t>() != nullptr; }
bool ValueIsInt64(const Value& v) noexcept { return v.Get<int64_t>() != nullptr; }
bool ValueIsUInt64(const Value& v) noexcept { return v.Get<uint64_t>() != nullptr; }
bool ValueIsFloat(const Value& v) noexcept { return v.Get<float>() != nullptr; }
bool ValueIsDouble(const Value& v) noexcept { return v.Get<double>() != nullptr; }
bool ValueIsLongDouble(const Value& v) noexcept { return v.Get<long double>() != nullptr; }
bool ValueIsString(const Value& v) noexcept { return v.Get<std::string>() != nullptr; }
bool ValueIsObject(const Value& v) noexcept { return v.Get<ValueMap>() != nullptr; }

// Only the empty text, "0" and "false" are false, so "False", "0.0" and " 0" are true. Unlike the
// numeric conversions, a non-null pointer, a list and an object are true.
bool ValueToBool(const Value& v) noexcept {
  switch (ValueAccess::KindOf(v)) {
    case Kind::kPointer:
      return ValueAccess::Ref<void*>(v) != nullptr;
    case Kind::kBool:
      return ValueAccess::Ref<bool>(v);
    case Kind::kInt32:
      return ValueAccess::Ref<int32_t>(v) != 0;
    case Kind::kUInt32:
      return ValueAccess::Ref<uint32_t>(v) != 0;
    case Kind::kInt64:
      return ValueAccess::Ref<int64_t>(v) != 0;
    case Kind::kUInt64:
      return ValueAccess::Ref<uint64_t>(v) != 0;
    case Kind::kDouble:
      return ValueAccess::Ref<double>(v) != 0.0;  // NaN compares unequal: true
    case Kind::kLongDouble:
      return ValueAccess::Ref<long double>(v) != 0.0L;
    case Kind::kString: {
      const std::string& s = ValueAccess::Ref<std::string>(v);
      return !(s.empty() || s == "0" || s == "false");
    }
    default:  // list, object, float, nothing
      return true;
  }
}

int32_t ValueToInt32(const Value& v) { return ConvertNumber<ToInt32>(v); }
uint32_t ValueToUInt32(const Value& v) { return ConvertNumber<ToUInt32>(v); }
int64_t ValueToInt64(const Value& v) { return ConvertNumber<ToInt64>(v); }
uint64_t ValueToUInt64(const Value& v) { return ConvertNumber<ToUInt64>(v); }
float ValueToFloat(const Value& v) { return ConvertNumber<ToFloat>(v); }
double ValueToDouble(const Value& v) { return ConvertNumber<ToDouble>(v); }

// A text is returned without quotes or escaping. Options are set explicitly because quoted
// defaults to true. ToString appends nothing for an unwritable type, which leaves out empty.
std::string ValueToString(const Value& v) {
  if (const auto* text = v.Get<std::string>()) return *text;
  std::string out;
  JsonWriter::Options options;
  options.quoted = false;
  options.escapeSlash = true;
  options.indent = -1;
  JsonWriter::ToString(v, options, out);  // writes nothing for what it cannot write
  return out;
}
