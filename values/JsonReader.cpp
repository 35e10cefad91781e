#include "values/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>

#include "values/Json.h"
#include "values/ValueAccess.h"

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

// The get area of a stream buffer, which only the buffer's own class may
// touch: pointers to its protected members, formed inside a derived class.
struct GetArea : std::streambuf {
  static char* Next(std::streambuf* buffer) { return (buffer->*&GetArea::gptr)(); }
  static char* End(std::streambuf* buffer) { return (buffer->*&GetArea::egptr)(); }
  static void Advance(std::streambuf* buffer, int count) { (buffer->*&GetArea::gbump)(count); }
};

// The value of a run of decimal digits short enough not to overflow.
uint64_t DecimalDigits(const char* first, const char* last) {
  uint64_t n = 0;
  for (; first != last; ++first) n = n * 10 + static_cast<uint64_t>(*first - '0');
  return n;
}

// Converts a number's text that the grammar accepted.
void NumberFromText(const char* first, const char* last, bool negative, bool integral, Value& out) {
  if (!integral) {
    double d = 0;
    if (std::from_chars(first, last, d).ec != std::errc()) d = ExtractDouble(std::string(first, last));
    ValueAccess::Emplace<double>(out, d);
  } else if (!negative) {
    // Beyond 64 bits the extraction's result, the largest value, is kept.
    uint64_t n = std::numeric_limits<uint64_t>::max();
    if (last - first <= 19) {
      n = DecimalDigits(first, last);  // cannot overflow
    } else {
      std::from_chars(first, last, n);
    }
    if (n < 0x80000000u) {
      ValueAccess::Emplace<int32_t>(out, static_cast<int32_t>(n));
    } else if (n <= 0xFFFFFFFFu) {
      ValueAccess::Emplace<uint32_t>(out, static_cast<uint32_t>(n));
    } else {
      ValueAccess::Emplace<uint64_t>(out, n);
    }
  } else {
    int64_t n = std::numeric_limits<int64_t>::min();
    if (last - first <= 19) {
      n = -static_cast<int64_t>(DecimalDigits(first + 1, last));  // "-" and at most 18 digits
    } else {
      std::from_chars(first, last, n);
    }
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
      ValueAccess::Emplace<int32_t>(out, static_cast<int32_t>(n));
    } else {
      ValueAccess::Emplace<int64_t>(out, n);
    }
  }
}

}  // namespace

JsonReader::~JsonReader() { Commit(); }

void JsonReader::Commit() {
  // gbump takes an int: a window beyond its range is handed back in steps.
  while (committed_ != next_) {
    const auto step = std::min<std::ptrdiff_t>(next_ - committed_, std::numeric_limits<int>::max());
    GetArea::Advance(input_, static_cast<int>(step));
    committed_ += step;
  }
}

int JsonReader::Refill() {
  Commit();
  // Empty while the buffer fetches: should it throw, nothing is handed back twice.
  next_ = end_ = committed_ = nullptr;
  const int c = input_->sgetc();
  if (c == kEnd) {
    hitEnd_ = true;
    return c;
  }
  // A buffer without a get area leaves the window empty: Skip then takes
  // each byte with sbumpc.
  next_ = committed_ = GetArea::Next(input_);
  end_ = GetArea::End(input_);
  if (next_ == nullptr || end_ == nullptr || next_ >= end_) next_ = end_ = committed_ = nullptr;
  return c;
}

int JsonReader::PeekNonSpace() {
  for (;;) {
    while (next_ != end_ && IsSpace(static_cast<unsigned char>(*next_))) ++next_;
    const int c = Peek();
    if (!IsSpace(c)) return c;
    Skip();
  }
}

bool JsonReader::Read(Value& out) {
  try {
    ReadValue(out, 0);
    return true;
  } catch (const SyntaxError&) {
    // A failure leaves the elements of the arrays it was inside.
    for (ValueList& elements : scratch_) elements.clear();
    return false;
  }
}

void JsonReader::ReadValue(Value& out, int depth) {
  switch (PeekNonSpace()) {
    case kEnd:
      Fail();
    case '"':
      // Read straight into the value: no copy of the text.
      ReadString(ValueAccess::Emplace<std::string>(out));
      return;
    case '[':
      ReadArray(out, depth + 1);
      return;
    case '{':
      ReadObject(out, depth + 1);
      return;
    case 't':
      ReadLiteral("true");
      ValueAccess::Emplace<bool>(out, true);
      return;
    case 'f':
      ReadLiteral("false");
      ValueAccess::Emplace<bool>(out, false);
      return;
    case 'n':
      ReadLiteral("null");
      ValueAccess::Emplace<void*>(out, nullptr);
      return;
    default:
      ReadNumber(out);
      return;
  }
}

void JsonReader::ReadLiteral(const char* literal) {
  for (const char* p = literal; *p != '\0'; ++p) {
    if (Peek() != static_cast<unsigned char>(*p)) Fail();
    Skip();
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
    // The bytes up to the next quote or backslash go over in one piece.
    const char* run = next_;
    while (run != end_ && *run != '"' && *run != '\\') ++run;
    if (run != next_) {
      out.append(next_, static_cast<std::size_t>(run - next_));
      next_ = run;
    }
    int c = Take();
    if (c == kEnd) Fail();
    if (c == '"') return;
    if (c != '\\') {
      out += static_cast<char>(c);  // a buffer without a get area, or a fresh window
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
  // Most numbers lie whole in the window with the byte that ends them: scan
  // and convert them in place. Anything else (a number cut by the window's
  // end or a grammar error) is read byte-wise, which takes exactly the bytes
  // the grammar takes.
  const char* p = next_;
  bool negative = false;
  bool integral = true;
  auto digits = [&p, this] {
    if (p == end_ || !IsDigit(static_cast<unsigned char>(*p))) return false;
    do {
      ++p;
    } while (p != end_ && IsDigit(static_cast<unsigned char>(*p)));
    return true;
  };
  if (p != end_ && *p == '-') {
    negative = true;
    ++p;
  }
  bool whole = false;
  if (p != end_ && *p == '0') {
    ++p;
    whole = true;
  } else {
    whole = digits();
  }
  if (whole && p != end_ && *p == '.') {
    ++p;
    integral = false;
    whole = digits();
  }
  if (whole && p != end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    integral = false;
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    whole = digits();
  }
  if (!whole || p == end_) {
    ReadNumberByteWise(out);
    return;
  }
  NumberFromText(next_, p, negative, integral, out);
  next_ = p;
}

void JsonReader::ReadNumberByteWise(Value& out) {
  std::string& text = text_;
  text.clear();
  bool negative = false;
  bool integral = true;
  auto takeDigits = [&](int c) {
    if (!IsDigit(c)) Fail();
    do {
      text += static_cast<char>(c);
      Skip();
      c = Peek();
    } while (IsDigit(c));
    return c;
  };

  int c = Peek();
  if (c == '-') {
    negative = true;
    text += '-';
    Skip();
    c = Peek();
  }
  if (c == '0') {
    text += '0';
    Skip();
    c = Peek();
  } else {
    c = takeDigits(c);
  }
  if (c == '.') {
    integral = false;
    text += '.';
    Skip();
    c = takeDigits(Peek());
  }
  if (c == 'e' || c == 'E') {
    integral = false;
    text += static_cast<char>(c);
    Skip();
    c = Peek();
    if (c == '+' || c == '-') {
      text += static_cast<char>(c);
      Skip();
      c = Peek();
    }
    takeDigits(c);
  }
  NumberFromText(text.data(), text.data() + text.size(), negative, integral, out);
}

void JsonReader::ReadArray(Value& out, int depth) {
  if (depth > kJsonMaxDepth) Fail();
  Skip();  // '['
  // The elements gather in this depth's scratch list, which keeps its room
  // from array to array, and move into a list of the exact size at the end:
  // one allocation per array instead of one per doubling. Arrays nested in an
  // element use deeper scratch lists, and growing the outer sequence moves
  // the scratch lists without moving their elements, so the element being
  // read stays in place.
  if (scratch_.size() <= static_cast<std::size_t>(depth)) scratch_.resize(static_cast<std::size_t>(depth) + 1);
  bool empty = true;
  for (;;) {
    const int c = Peek();
    if (c == kEnd) Fail();
    if (IsSpace(c)) {
      Skip();
    } else if (c == ',') {
      if (empty) Fail();
      Skip();
    } else if (c == ']') {
      Skip();
      break;
    } else {
      ValueList& elements = scratch_[static_cast<std::size_t>(depth)];
      elements.emplace_back();
      empty = false;
      ReadValue(elements.back(), depth);
    }
  }
  ValueList& elements = scratch_[static_cast<std::size_t>(depth)];
  ValueAccess::Emplace<ValueList>(out, std::make_move_iterator(elements.begin()),
                                  std::make_move_iterator(elements.end()));
  elements.clear();
}

void JsonReader::ReadObject(Value& out, int depth) {
  if (depth > kJsonMaxDepth) Fail();
  Skip();  // '{'
  ValueMap object;
  for (;;) {
    const int c = Peek();
    if (c == kEnd) Fail();
    if (IsSpace(c)) {
      Skip();
    } else if (c == ',') {
      if (object.empty()) Fail();
      Skip();
    } else if (c == '}') {
      Skip();
      break;
    } else {
      if (c != '"') Fail();
      ReadString(key_);
      if (PeekNonSpace() != ':') Fail();
      Skip();
      // Keys of settings files come sorted, so the end is the usual place;
      // a repeated key keeps its slot and takes the later value.
      Value& slot = object.try_emplace(object.end(), key_)->second;
      ReadValue(slot, depth);
    }
  }
  ValueAccess::Emplace<ValueMap>(out, std::move(object));
}
