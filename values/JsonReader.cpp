#include "values/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <tuple>
#include <utility>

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

// Runs of digits are taken up to eight at a time where the bytes load as one
// little-endian word.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordAtATime = true;
#else
constexpr bool kWordAtATime = false;
#endif

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// How many of the word's bytes, from the lowest, are digits, given the word
// with every byte xor '0' (a digit becomes its value). A byte is a digit when
// its high nibble is 0 and adding 6 does not carry out of its low nibble;
// only a byte that is no digit can carry into the next one, so the lowest
// byte flagged is the first that is no digit.
inline int LeadingDigits(uint64_t x) {
  const uint64_t flags = (x | (x + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
  return flags == 0 ? 8 : __builtin_ctzll(flags) / 8;
}

// The value of the first `count` (1 to 8) digit bytes of such a word, the
// first the most significant: moved to the top with zeros before them, then
// combined pairwise, a multiply-add over all lanes per step.
inline uint64_t DigitsValue(uint64_t x, int count) {
  uint64_t v = x << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;     // two digits per 16 bits
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;   // four per 32 bits
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;      // all eight
}

// Takes the run of digits at `p`, which stops at `end`, into `significand`
// (which wraps modulo 2^64 past 19 digits). Returns the end of the run.
inline const char* TakeDigits(const char* p, const char* end, uint64_t& significand) {
  uint64_t n = significand;
  if (kWordAtATime) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      word ^= 0x3030303030303030u;
      const int count = LeadingDigits(word);
      if (count != 0) n = n * kPowersOfTen[count] + DigitsValue(word, count);
      p += count;
      if (count != 8) {
        significand = n;
        return p;
      }
    }
  }
  for (; p != end && IsDigit(static_cast<unsigned char>(*p)); ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
  significand = n;
  return p;
}

// Digit counts stop at this, far beyond what a significand can use, so that
// no count overflows however long a run of digits is.
constexpr int kManyDigits = 1 << 20;

inline int DigitCount(std::ptrdiff_t count) {
  return static_cast<int>(std::min<std::ptrdiff_t>(count, kManyDigits));
}

// A number's digits as they are scanned: the significand of all its digits
// (wrapped modulo 2^64 past 19 of them), how many digits there were, and the
// decimal exponent that scales the significand (the written exponent less the
// fraction's digits; kept small, see AddExponentDigit).
struct Decimal {
  uint64_t significand = 0;
  int digits = 0;
  bool overflow = false;  // the integer part alone exceeds 2^64 - 1
  int exponent = 0;
};

inline void AddDigit(Decimal& n, char c) {
  const auto digit = static_cast<uint64_t>(c - '0');
  n.overflow |= __builtin_mul_overflow(n.significand, uint64_t{10}, &n.significand);
  n.overflow |= __builtin_add_overflow(n.significand, digit, &n.significand);
  if (n.digits < kManyDigits) ++n.digits;
}

// The written exponent stops growing at 10000: far beyond any double, which
// is all that HoldDouble needs to know.
inline void AddExponentDigit(int& written, char c) {
  if (written < 10000) written = written * 10 + (c - '0');
}

// Holds an integer of `n`'s magnitude in the narrowest type (see Json.h).
// Beyond 64 bits the extraction's result, the type's limit, is kept.
void HoldInteger(const Decimal& n, bool negative, Value& out) {
  if (!negative) {
    const uint64_t v = n.overflow ? std::numeric_limits<uint64_t>::max() : n.significand;
    if (v < 0x80000000u) {
      ValueAccess::Emplace<int32_t>(out, static_cast<int32_t>(v));
    } else if (v <= 0xFFFFFFFFu) {
      ValueAccess::Emplace<uint32_t>(out, static_cast<uint32_t>(v));
    } else {
      ValueAccess::Emplace<uint64_t>(out, v);
    }
    return;
  }
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  int64_t v = std::numeric_limits<int64_t>::min();
  if (!n.overflow && n.significand < kMinMagnitude) v = -static_cast<int64_t>(n.significand);
  if (v >= std::numeric_limits<int32_t>::min()) {
    ValueAccess::Emplace<int32_t>(out, static_cast<int32_t>(v));
  } else {
    ValueAccess::Emplace<int64_t>(out, v);
  }
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double of a number with a fraction or an exponent whose text
// [first, last) the grammar accepted and whose digits are in `n`. A
// significand of at most 19 digits up to 2^53 with a decimal exponent within
// the exact powers of ten is converted here: both factors are then exact, so
// the one IEEE multiplication or division rounds the exact value once, to
// nearest, which is the double that from_chars gives. Every other text goes
// to from_chars, and one out of its range to the stream extraction.
void HoldDouble(const Decimal& n, bool negative, const char* first, const char* last, Value& out) {
  double d = 0;
  if (n.digits <= 19 && n.significand <= (uint64_t{1} << 53) &&
      (n.significand == 0 || (n.exponent >= -22 && n.exponent <= 22))) {
    d = static_cast<double>(n.significand);
    if (n.significand == 0) {
      // Zero whatever the exponent.
    } else if (n.exponent < 0) {
      d /= kExactPowersOfTen[-n.exponent];
    } else {
      d *= kExactPowersOfTen[n.exponent];
    }
    if (negative) d = -d;
  } else if (std::from_chars(first, last, d).ec != std::errc()) {
    d = ExtractDouble(std::string(first, last));
  }
  ValueAccess::Emplace<double>(out, d);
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

int JsonReader::SkipSpace() {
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
  // and convert them in place, in one pass. Anything else (a number cut by
  // the window's end or a grammar error) is read byte-wise, which takes
  // exactly the bytes the grammar takes.
  const char* const first = next_;
  const char* p = first;
  Decimal n;
  const bool negative = p != end_ && *p == '-';
  if (negative) ++p;
  if (p != end_ && *p == '0') {
    ++p;
    ++n.digits;
  } else {
    const char* const digits = p;
    p = TakeDigits(p, end_, n.significand);  // wraps past 19 digits: see below
    n.digits = DigitCount(p - digits);
    if (n.digits > 19) {
      // Only 20 digits can still fit in 64 bits: take them again with the
      // overflow test (the run starts with no 0).
      n.significand = 0;
      for (const char* d = digits; d != p; ++d) AddDigit(n, *d);
      n.digits = DigitCount(p - digits);
    }
    if (n.digits == 0) p = end_;
  }
  if (p == end_) {
    ReadNumberByteWise(out);
    return;
  }
  if (*p != '.' && *p != 'e' && *p != 'E') {
    next_ = p;
    HoldInteger(n, negative, out);
    return;
  }
  if (*p == '.') {
    const char* const fraction = ++p;
    p = TakeDigits(p, end_, n.significand);
    if (p == fraction || p == end_) {
      ReadNumberByteWise(out);
      return;
    }
    n.digits += DigitCount(p - fraction);
    n.exponent = -DigitCount(p - fraction);
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool below = p != end_ && *p == '-';
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    const char* const digits = p;
    int written = 0;
    for (; p != end_ && IsDigit(static_cast<unsigned char>(*p)); ++p) AddExponentDigit(written, *p);
    if (p == digits || p == end_) {
      ReadNumberByteWise(out);
      return;
    }
    n.exponent += below ? -written : written;
  }
  next_ = p;
  HoldDouble(n, negative, first, p, out);
}

void JsonReader::ReadNumberByteWise(Value& out) {
  std::string& text = text_;
  text.clear();
  Decimal n;
  bool negative = false;
  bool integral = true;
  auto takeDigits = [&](int c, auto&& add) {
    if (!IsDigit(c)) Fail();
    do {
      text += static_cast<char>(c);
      add(static_cast<char>(c));
      Skip();
      c = Peek();
    } while (IsDigit(c));
    return c;
  };
  auto significandDigit = [&n](char c) { AddDigit(n, c); };

  int c = Peek();
  if (c == '-') {
    negative = true;
    text += '-';
    Skip();
    c = Peek();
  }
  if (c == '0') {
    text += '0';
    ++n.digits;
    Skip();
    c = Peek();
  } else {
    c = takeDigits(c, significandDigit);
  }
  if (c == '.') {
    integral = false;
    text += '.';
    Skip();
    const int before = n.digits;
    // Past the integer part only the digit count guards the significand.
    c = takeDigits(Peek(), [&n](char d) {
      n.significand = n.significand * 10 + static_cast<uint64_t>(d - '0');
      if (n.digits < kManyDigits) ++n.digits;
    });
    n.exponent = before - n.digits;
  }
  if (c == 'e' || c == 'E') {
    integral = false;
    text += static_cast<char>(c);
    Skip();
    c = Peek();
    bool below = false;
    if (c == '+' || c == '-') {
      below = c == '-';
      text += static_cast<char>(c);
      Skip();
      c = Peek();
    }
    int written = 0;
    takeDigits(c, [&written](char d) { AddExponentDigit(written, d); });
    n.exponent += below ? -written : written;
  }
  if (integral) {
    HoldInteger(n, negative, out);
  } else {
    HoldDouble(n, negative, text.data(), text.data() + text.size(), out);
  }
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
  // Members go straight into `out`, which a failure leaves partly built.
  ValueMap& object = ValueAccess::Emplace<ValueMap>(out);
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
      // Keys of settings files come sorted, so the end is the usual place;
      // a repeated key keeps its slot and takes the later value.
      Value* slot = nullptr;
      const char* run = next_ + 1;  // past the quote, when the window holds it
      if (next_ != end_) {
        while (run != end_ && *run != '"' && *run != '\\') ++run;
      }
      if (next_ != end_ && run != end_ && *run == '"') {
        // A key without escapes, whole in the window: made in its member
        // straight from the bytes.
        slot = &object
                    .emplace_hint(object.end(), std::piecewise_construct,
                                  std::forward_as_tuple(next_ + 1, static_cast<std::size_t>(run - next_ - 1)),
                                  std::forward_as_tuple())
                    ->second;
        next_ = run + 1;
      } else {
        ReadString(key_);
        slot = &object.try_emplace(object.end(), key_)->second;
      }
      if (PeekNonSpace() != ':') Fail();
      Skip();
      ReadValue(*slot, depth);
    }
  }
}
