#include "values/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "values/ValueAccess.h"

namespace {

using Kind = ValueAccess::Kind;

// Blocks of this size go to the stream's buffer in one call.
constexpr std::size_t kDrainSize = 8192;

// What each byte of a quoted text becomes: 0 unchanged, 1 "\u0000", otherwise
// the letter after the backslash. The slash is decided by the option.
constexpr std::array<char, 256> MakeEscapeTable() {
  std::array<char, 256> t{};
  t[0] = 1;
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}
constexpr std::array<char, 256> kEscape = MakeEscapeTable();

template <typename T>
void AppendChars(std::string& out, T value) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, r.ptr);
}

// %g with the given precision, as a classic-locale stream writes doubles.
void AppendGeneral(std::string& out, double d, int precision) {
  char digits[40];
  auto r = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, precision);
  out.append(digits, r.ptr);
}

// The number of significant digits of a number's text: its digits before any
// exponent, without the zeros before the first and after the last other one.
int SignificantDigits(const char* first, const char* last) {
  int position = 0;
  int firstNonZero = -1;
  int lastNonZero = -1;
  for (const char* p = first; p != last && *p != 'e' && *p != 'E'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (*p != '0') {
      if (firstNonZero < 0) firstNonZero = position;
      lastNonZero = position;
    }
    ++position;
  }
  return firstNonZero < 0 ? 1 : lastNonZero - firstNonZero + 1;
}

// The fewest significant digits, from six up, that read back to `d`. Six
// digits keep the text of every value that six digits already hold exactly.
// Beyond six, no precision below that of the shortest text that reads back
// can read back, so the search goes on from there: mostly one more try
// instead of up to eleven.
void AppendRoundTrip(std::string& out, double d) {
  char digits[40];
  int precision = 6;
  for (;;) {
    auto r = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::general, precision);
    double back = 0;
    std::from_chars(digits, r.ptr, back);
    if (back == d || precision >= 17) {
      out.append(digits, r.ptr);
      return;
    }
    if (precision == 6) {
      // Scientific: its digits are all significant (fixed notation may spell
      // out every integer digit of a large value).
      const auto shortest = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::scientific);
      precision = std::max(7, SignificantDigits(digits, shortest.ptr));
    } else {
      ++precision;
    }
  }
}

// A number as `format` would write it, but in the classic locale.
template <typename T>
void AppendViaStream(std::string& out, T value, const std::ios* format) {
  std::ostringstream s;
  if (format != nullptr) {
    s.flags(format->flags());
    s.precision(format->precision());
  }
  s.imbue(std::locale::classic());
  s.width(0);
  s << value;
  out += s.str();
}

}  // namespace

JsonWriter::JsonWriter(std::string& buffer, std::ostream* stream, const Options& options)
    : buffer_(buffer),
      stream_(stream),
      quoted_(options.quoted),
      escapeSlash_(options.escapeSlash),
      plainIntegers_(true),
      plainDoubles_(true) {
  if (stream_ != nullptr) {
    const auto flags = stream_->flags();
    const auto base = flags & std::ios_base::basefield;
    plainIntegers_ = (base == std::ios_base::dec || base == 0) && !(flags & std::ios_base::showpos);
    plainDoubles_ = (flags & (std::ios_base::floatfield | std::ios_base::showpos |
                              std::ios_base::showpoint | std::ios_base::uppercase)) == 0 &&
                    stream_->precision() == 6;
  }
}

// Only the parity of an odd indent matters; a pretty one is kept within a
// range whose negation and nesting cannot overflow.
int JsonWriter::StartIndent(const Options& options) {
  constexpr int kMaxIndent = 1 << 24;
  if (!options.quoted || options.indent % 2 != 0) return 1;
  if (options.indent > kMaxIndent) return kMaxIndent;
  if (options.indent < -kMaxIndent) return -kMaxIndent;
  return options.indent;
}

bool JsonWriter::ToString(const Value& value, const Options& options, std::string& out) {
  JsonWriter writer(out, nullptr, options);
  return writer.Write(value, StartIndent(options));
}

bool JsonWriter::ToStream(const Value& value, const Options& options, std::ostream& out) {
  std::ostream::sentry sentry(out);
  std::string buffer;
  JsonWriter writer(buffer, &out, options);
  if (!sentry) {
    // Nothing can be written; still tell whether the type could have been.
    std::string scratch;
    return ToString(value, options, scratch);
  }
  buffer.reserve(kDrainSize + 256);
  const bool written = writer.Write(value, StartIndent(options));
  writer.Drain();
  return written;
}

void JsonWriter::Drain() {
  if (stream_ == nullptr || buffer_.empty()) return;
  std::streambuf* sb = stream_->rdbuf();
  const auto size = static_cast<std::streamsize>(buffer_.size());
  if (sb == nullptr || sb->sputn(buffer_.data(), size) != size) {
    stream_->setstate(std::ios_base::badbit);
  }
  buffer_.clear();
}

void JsonWriter::MaybeDrain() {
  if (stream_ != nullptr && buffer_.size() >= kDrainSize) Drain();
}

void JsonWriter::LineBreak(int spaces) {
  buffer_ += '\n';
  if (stream_ != nullptr) {
    Drain();
    stream_->flush();
  }
  buffer_.append(static_cast<std::size_t>(spaces), ' ');
}

void JsonWriter::WriteQuoted(const std::string& text) {
  buffer_ += '"';
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;  // start of bytes not yet appended
  for (; p != end; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    char escape = kEscape[byte];
    if (escape == 0) {
      if (byte != '/' || !escapeSlash_) continue;
      escape = '/';
    }
    buffer_.append(run, p);
    run = p + 1;
    if (escape == 1) {
      buffer_.append("\\u0000", 6);
    } else {
      buffer_ += '\\';
      buffer_ += escape;
    }
  }
  buffer_.append(run, end);
  buffer_ += '"';
}

void JsonWriter::WriteInt32(int32_t n) {
  if (plainIntegers_) {
    AppendChars(buffer_, n);
  } else {
    AppendViaStream(buffer_, n, stream_);
  }
}

void JsonWriter::WriteDouble(double d) {
  if (std::isnan(d)) {
    buffer_ += "null";
  } else if (plainDoubles_) {
    AppendGeneral(buffer_, d, 6);
  } else {
    AppendViaStream(buffer_, d, stream_);
  }
}

void JsonWriter::WriteLongDouble(long double d) {
  // Rare (only made through Value::LongDouble), so the stream does it all,
  // NaN included.
  AppendViaStream(buffer_, d, stream_);
}

bool JsonWriter::Write(const Value& value, int indent) {
  const Kind kind = ValueAccess::KindOf(value);
  if (kind == Kind::kNothing || kind == Kind::kFloat ||
      (kind == Kind::kPointer && ValueAccess::Ref<void*>(value) != nullptr)) {
    return false;
  }

  const bool pretty = quoted_ && indent % 2 == 0;
  if (pretty) {
    if (indent > 0) {
      LineBreak(indent);
    } else {
      indent = -indent;
    }
  }

  switch (kind) {
    case Kind::kPointer:
      buffer_ += "null";
      break;
    case Kind::kBool:
      buffer_ += ValueAccess::Ref<bool>(value) ? "true" : "false";
      break;
    case Kind::kInt32:
      WriteInt32(ValueAccess::Ref<int32_t>(value));
      break;
    case Kind::kUInt32:
      AppendChars(buffer_, ValueAccess::Ref<uint32_t>(value));
      break;
    case Kind::kInt64:
      AppendChars(buffer_, ValueAccess::Ref<int64_t>(value));
      break;
    case Kind::kUInt64:
      AppendChars(buffer_, ValueAccess::Ref<uint64_t>(value));
      break;
    case Kind::kDouble: {
      const double d = ValueAccess::Ref<double>(value);
      if (!pretty) {
        WriteDouble(d);
      } else if (std::isfinite(d)) {
        AppendRoundTrip(buffer_, d);
      } else {
        buffer_ += "null";  // the reader could not read inf or nan back
      }
      break;
    }
    case Kind::kLongDouble: {
      const long double d = ValueAccess::Ref<long double>(value);
      if (pretty && !std::isfinite(d)) {
        buffer_ += "null";
      } else {
        WriteLongDouble(d);
      }
      break;
    }
    case Kind::kString: {
      const std::string& text = ValueAccess::Ref<std::string>(value);
      if (quoted_) {
        WriteQuoted(text);
      } else {
        buffer_ += text;
      }
      break;
    }
    case Kind::kList: {
      const ValueList& list = ValueAccess::Ref<ValueList>(value);
      buffer_ += '[';
      const int inner = indent + 2;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) buffer_ += ',';
        Write(list[i], inner);
        MaybeDrain();
      }
      if (pretty) LineBreak(indent);
      buffer_ += ']';
      break;
    }
    case Kind::kObject: {
      const ValueMap& object = ValueAccess::Ref<ValueMap>(value);
      buffer_ += '{';
      const int inner = indent + 2;
      bool first = true;
      for (const auto& member : object) {
        if (!first) buffer_ += ',';
        first = false;
        if (!quoted_) {
          buffer_ += member.first;
          buffer_ += ':';
        } else if (pretty) {
          LineBreak(inner);
          WriteQuoted(member.first);
          buffer_ += ": ";
        } else {
          WriteQuoted(member.first);
          buffer_ += ':';
        }
        // A pretty member value starts on its key's line.
        Write(member.second, pretty ? -inner : inner);
        MaybeDrain();
      }
      if (pretty) LineBreak(indent);
      buffer_ += '}';
      break;
    }
    case Kind::kNothing:
    case Kind::kFloat:
      break;
  }
  return true;
}
