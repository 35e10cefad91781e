#include "values/MessagePack.h"

#include <cstring>
#include <ostream>
#include <streambuf>

#include "values/ValueAccess.h"

namespace {

using Kind = ValueAccess::Kind;

// When writing to a stream, the bytes gathered so far go to its buffer in one
// call once they reach this size.
constexpr std::size_t kDrainSize = 16384;
// Headers carry at most 32-bit lengths and counts.
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;

bool HasForm(const Value& value) {
  switch (ValueAccess::KindOf(value)) {
    case Kind::kNothing:
    case Kind::kFloat:
      return false;
    case Kind::kPointer:
      return ValueAccess::Ref<void*>(value) == nullptr;
    case Kind::kString:
      return ValueAccess::Ref<std::string>(value).size() <= kMaxLength;
    case Kind::kList:
      return ValueAccess::Ref<ValueList>(value).size() <= kMaxLength;
    case Kind::kObject:
      return ValueAccess::Ref<ValueMap>(value).size() <= kMaxLength;
    default:
      return true;
  }
}

class Encoder {
 public:
  // With a null `out` the bytes stay in `buffer`.
  Encoder(std::string& buffer, std::ostream* out) : buffer_(buffer), out_(out) {}

  // Appends the form of `value`; nothing when it has none.
  void Write(const Value& value) {
    if (!HasForm(value)) return;
    switch (ValueAccess::KindOf(value)) {
      case Kind::kPointer:
        Byte(0xC0);
        break;
      case Kind::kBool:
        Byte(ValueAccess::Ref<bool>(value) ? 0xC3 : 0xC2);
        break;
      case Kind::kInt32:
        WriteSigned(ValueAccess::Ref<int32_t>(value));
        break;
      case Kind::kInt64:
        WriteSigned(ValueAccess::Ref<int64_t>(value));
        break;
      case Kind::kUInt32:
        WriteUnsigned(ValueAccess::Ref<uint32_t>(value));
        break;
      case Kind::kUInt64:
        WriteUnsigned(ValueAccess::Ref<uint64_t>(value));
        break;
      case Kind::kDouble:
        WriteDouble(ValueAccess::Ref<double>(value));
        break;
      case Kind::kLongDouble:
        WriteDouble(static_cast<double>(ValueAccess::Ref<long double>(value)));
        break;
      case Kind::kString:
        WriteText(ValueAccess::Ref<std::string>(value));
        break;
      case Kind::kList: {
        const ValueList& list = ValueAccess::Ref<ValueList>(value);
        Header(list.size(), 15, 0x90, 0xDC, 0xDD);
        for (const Value& element : list) {
          Write(element);
          MaybeDrain();
        }
        break;
      }
      case Kind::kObject: {
        const ValueMap& object = ValueAccess::Ref<ValueMap>(value);
        Header(object.size(), 15, 0x80, 0xDE, 0xDF);
        for (const auto& member : object) {
          if (member.first.size() > kMaxLength) continue;  // cannot occur: keys are short
          WriteText(member.first);
          Write(member.second);
          MaybeDrain();
        }
        break;
      }
      case Kind::kNothing:
      case Kind::kFloat:
        break;
    }
  }

  // Hands what is gathered to the stream; a short write marks it bad, as the
  // stream's own output functions do.
  void Drain() {
    if (out_ == nullptr || buffer_.empty()) return;
    std::streambuf* sink = out_->rdbuf();
    const auto size = static_cast<std::streamsize>(buffer_.size());
    if (sink == nullptr || sink->sputn(buffer_.data(), size) != size) {
      out_->setstate(std::ios_base::badbit);
    }
    buffer_.clear();
  }

 private:
  void MaybeDrain() {
    if (out_ != nullptr && buffer_.size() >= kDrainSize) Drain();
  }

  void Byte(unsigned value) { buffer_ += static_cast<char>(value); }

  // `code`, then the low `bytes` bytes of `value`, most significant first.
  void Coded(unsigned code, uint64_t value, int bytes) {
    char out[9];
    out[0] = static_cast<char>(code);
    for (int i = 0; i < bytes; ++i) {
      out[bytes - i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
    buffer_.append(out, static_cast<std::size_t>(bytes) + 1);
  }

  void WriteSigned(int64_t v) {
    if (v >= -32 && v <= 127) {
      Byte(static_cast<unsigned>(v) & 0xFFu);  // fixnum; E0 to FF when negative
    } else if (v >= -128 && v < 0) {
      Coded(0xD0, static_cast<uint64_t>(v), 1);
    } else if (v >= -32768 && v <= 32767) {
      Coded(0xD1, static_cast<uint64_t>(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      Coded(0xD2, static_cast<uint64_t>(v), 4);
    } else {
      Coded(0xD3, static_cast<uint64_t>(v), 8);
    }
  }

  void WriteUnsigned(uint64_t v) {
    if (v <= 0xFFu) {
      Coded(0xCC, v, 1);
    } else if (v <= 0xFFFFu) {
      Coded(0xCD, v, 2);
    } else if (v <= 0xFFFFFFFFu) {
      Coded(0xCE, v, 4);
    } else {
      Coded(0xCF, v, 8);
    }
  }

  void WriteDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Coded(0xCB, bits, 8);
  }

  // The short form's base plus n, else the 16-bit code, else the 32-bit code.
  void Header(uint64_t n, uint64_t shortLimit, unsigned shortBase, unsigned code16,
              unsigned code32) {
    if (n <= shortLimit) {
      Byte(shortBase + static_cast<unsigned>(n));
    } else if (n <= 0xFFFFu) {
      Coded(code16, n, 2);
    } else {
      Coded(code32, n, 4);
    }
  }

  void WriteText(const std::string& text) {
    Header(text.size(), 31, 0xA0, 0xDA, 0xDB);
    buffer_ += text;
  }

  std::string& buffer_;
  std::ostream* out_;
};

}  // namespace

bool WriteMessagePack(const Value& value, std::ostream& out) {
  if (!HasForm(value)) return false;
  const std::ostream::sentry sentry(out);
  if (!sentry) return true;  // the stream already failed; its state says so
  std::string buffer;
  buffer.reserve(kDrainSize + 64);
  Encoder encoder(buffer, &out);
  encoder.Write(value);
  encoder.Drain();
  return true;
}

std::string ValueToMessagePack(const Value& value) {
  std::string bytes;
  Encoder encoder(bytes, nullptr);
  encoder.Write(value);
  return bytes;
}
