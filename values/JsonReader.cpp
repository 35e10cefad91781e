#include "values/JsonReader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

#include "values/Json.h"

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

inline bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A double text that from_chars finds out of range gets the value the
// classic stream extraction gives it (the limit on overflow).
double ExtractDouble(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double d = 0;
  in >> d;
  return d;
}

}  // namespace

int JsonReader::Peek() {
  const int c = input_->sgetc();
  if (c == kEnd) hitEnd_ = true;
  return c;
}

int JsonReader::Take() {
  const int c = input_->sbumpc();
  if (c == kEnd) hitEnd_ = true;
  return c;
}

int JsonReader::PeekNonSpace() {
  for (;;) {
    const int c = Peek();
    if (!IsSpace(c)) return c;
    input_->sbumpc();
  }
}

bool JsonReader::Read(Value& out) {
  try {
    ReadValue(out, 0);
    return true;
  } catch (const SyntaxError&) {
    return false;
  }
}

void JsonReader::ReadValue(Value& out, int depth) {
  switch (PeekNonSpace()) {
    case kEnd:
      Fail();
    case '"':
      ReadString(text_);
      out = Value(std::string(text_));
      return;
    case '[':
      ReadArray(out, depth + 1);
      return;
    case '{':
      ReadObject(out, depth + 1);
      return;
    case 't':
      ReadLiteral("true");
      out = Value(true);
      return;
    case 'f':
      ReadLiteral("false");
      out = Value(false);
      return;
    case 'n':
      ReadLiteral("null");
      out = Value();
      return;
    default:
      ReadNumber(out);
      return;
  }
}

void JsonReader::ReadLiteral(const char* literal) {
  for (const char* p = literal; *p != '\0'; ++p) {
    if (Peek() != static_cast<unsigned char>(*p)) Fail();
    input_->sbumpc();
  }
}

unsigned JsonReader::ReadHex4() {
  unsigned cp = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(Take());
    if (digit < 0) Fail();
    cp = cp * 16 + static_cast<unsigned>(digit);
  }
  return cp;
}

void JsonReader::ReadString(std::string& out) {
  out.clear();
  if (Take() != '"') Fail();
  for (;;) {
    int c = Take();
    if (c == kEnd) Fail();
    if (c == '"') return;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    c = Take();
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char>(c);
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned cp = ReadHex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate needs its low half at once; a lone low one
          // stands by itself.
          if (Take() != '\\' || Take() != 'u') Fail();
          const unsigned low = ReadHex4();
          if (low < 0xDC00 || low > 0xDFFF) Fail();
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        Fail();
    }
  }
}

void JsonReader::ReadNumber(Value& out) {
  std::string& text = text_;
  text.clear();
  bool negative = false;
  bool integral = true;
  auto takeDigits = [&](int c) {
    if (!IsDigit(c)) Fail();
    do {
      text += static_cast<char>(c);
      input_->sbumpc();
      c = Peek();
    } while (IsDigit(c));
    return c;
  };

  int c = Peek();
  if (c == '-') {
    negative = true;
    text += '-';
    input_->sbumpc();
    c = Peek();
  }
  if (c == '0') {
    text += '0';
    input_->sbumpc();
    c = Peek();
  } else {
    c = takeDigits(c);
  }
  if (c == '.') {
    integral = false;
    text += '.';
    input_->sbumpc();
    c = takeDigits(Peek());
  }
  if (c == 'e' || c == 'E') {
    integral = false;
    text += static_cast<char>(c);
    input_->sbumpc();
    c = Peek();
    if (c == '+' || c == '-') {
      text += static_cast<char>(c);
      input_->sbumpc();
      c = Peek();
    }
    takeDigits(c);
  }

  const char* first = text.data();
  const char* last = first + text.size();
  if (!integral) {
    double d = 0;
    if (std::from_chars(first, last, d).ec != std::errc()) d = ExtractDouble(text);
    out = Value(d);
  } else if (!negative) {
    // Beyond 64 bits the extraction's result, the largest value, is kept.
    uint64_t n = std::numeric_limits<uint64_t>::max();
    std::from_chars(first, last, n);
    if (n < 0x80000000u) {
      out = Value(static_cast<int32_t>(n));
    } else if (n <= 0xFFFFFFFFu) {
      out = Value(static_cast<uint32_t>(n));
    } else {
      out = Value(n);
    }
  } else {
    int64_t n = std::numeric_limits<int64_t>::min();
    std::from_chars(first, last, n);
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
      out = Value(static_cast<int32_t>(n));
    } else {
      out = Value(n);
    }
  }
}

void JsonReader::ReadArray(Value& out, int depth) {
  if (depth > kJsonMaxDepth) Fail();
  input_->sbumpc();  // '['
  ValueList list;
  for (;;) {
    const int c = Peek();
    if (c == kEnd) Fail();
    if (IsSpace(c)) {
      input_->sbumpc();
    } else if (c == ',') {
      if (list.empty()) Fail();
      input_->sbumpc();
    } else if (c == ']') {
      input_->sbumpc();
      break;
    } else {
      list.emplace_back();
      ReadValue(list.back(), depth);
    }
  }
  out = Value(std::move(list));
}

void JsonReader::ReadObject(Value& out, int depth) {
  if (depth > kJsonMaxDepth) Fail();
  input_->sbumpc();  // '{'
  ValueMap object;
  for (;;) {
    const int c = Peek();
    if (c == kEnd) Fail();
    if (IsSpace(c)) {
      input_->sbumpc();
    } else if (c == ',') {
      if (object.empty()) Fail();
      input_->sbumpc();
    } else if (c == '}') {
      input_->sbumpc();
      break;
    } else {
      if (c != '"') Fail();
      ReadString(key_);
      if (PeekNonSpace() != ':') Fail();
      input_->sbumpc();
      // Keys of settings files come sorted, so the end is the usual place;
      // a repeated key keeps its slot and takes the later value.
      Value& slot = object.try_emplace(object.end(), key_)->second;
      ReadValue(slot, depth);
    }
  }
  out = Value(std::move(object));
}
