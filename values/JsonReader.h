#ifndef VALUES_JSONREADER_H
#define VALUES_JSONREADER_H

#include <streambuf>
#include <string>
#include <vector>

#include "values/Value.h"

// Internal to values/: the parser behind ReadJson (see values/Json.h for the
// rules). It takes bytes one at a time with one byte of look-ahead, so that
// what follows the value stays unread.
//
// The bytes are read in place from the stream buffer's get area: the reader
// keeps a window on the bytes that the buffer holds and it has not taken,
// scans runs of them with plain pointers, and moves the buffer's read
// position past the bytes it took only when the window runs out (to make the
// buffer fetch more) and when it is destroyed. A buffer without a get area is
// read through sgetc and sbumpc. Either way the stream ends up exactly past
// the bytes taken, as if each had been taken with sbumpc. Nothing else may
// use the stream buffer while a reader exists.
class JsonReader {
 public:
  explicit JsonReader(std::streambuf* input) : input_(input) {}
  // Gives the stream buffer its read position: past the bytes taken.
  ~JsonReader();

  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Parses one value into `out`. Returns false on any syntax error, nesting
  // deeper than kJsonMaxDepth or premature end; `out` then holds a partial
  // value that the caller discards. Lets bad_alloc and exceptions of the
  // stream buffer pass.
  bool Read(Value& out);

  // Whether the end of input was met.
  bool HitEnd() const { return hitEnd_; }

 private:
  struct SyntaxError {};

  [[noreturn]] static void Fail() { throw SyntaxError{}; }

  // The next byte without taking it, or the end marker.
  int Peek() { return next_ != end_ ? static_cast<unsigned char>(*next_) : Refill(); }
  // Takes the byte that Peek has just returned (not the end marker).
  void Skip() {
    if (next_ != end_) {
      ++next_;
    } else {
      input_->sbumpc();
    }
  }
  // Takes and returns the next byte, or returns the end marker.
  int Take() {
    const int c = Peek();
    if (c != std::char_traits<char>::eof()) Skip();
    return c;
  }
  // The next byte that is not white space, without taking it (white space
  // before it is taken), or the end marker.
  int PeekNonSpace() {
    if (next_ != end_ && !IsSpaceByte(*next_)) return static_cast<unsigned char>(*next_);
    return SkipSpace();
  }
  static bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  // PeekNonSpace past white space or a window's end.
  int SkipSpace();
  // The window is empty: hands back the bytes taken and asks the stream
  // buffer for more. Returns the next byte or the end marker.
  int Refill();
  // Moves the stream buffer's read position to next_.
  void Commit();

  void ReadValue(Value& out, int depth);
  void ReadLiteral(const char* literal);
  void ReadString(std::string& out);
  unsigned ReadHex4();
  void ReadNumber(Value& out);
  void ReadNumberByteWise(Value& out);
  void ReadArray(Value& out, int depth);
  void ReadObject(Value& out, int depth);

  std::streambuf* input_;
  // The window: [next_, end_) are bytes of the get area not taken yet;
  // committed_ is where the buffer's own read position stands.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  const char* committed_ = nullptr;
  bool hitEnd_ = false;
  std::string text_;  // bytes of a number read byte-wise
  std::string key_;   // the member key being read
  // Elements of the array being read at each depth; empty between arrays.
  std::vector<ValueList> scratch_;
};

#endif  // VALUES_JSONREADER_H
