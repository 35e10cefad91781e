#ifndef VALUES_JSONREADER_H
#define VALUES_JSONREADER_H

#include <streambuf>
#include <string>

#include "values/Value.h"

// Internal to values/: the parser behind ReadJson (see values/Json.h for the
// rules). It takes bytes straight from the stream buffer, one at a time with
// one byte of look-ahead, so that what follows the value stays unread.
class JsonReader {
 public:
  explicit JsonReader(std::streambuf* input) : input_(input) {}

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
  int Peek();
  int Take();
  int PeekNonSpace();

  void ReadValue(Value& out, int depth);
  void ReadLiteral(const char* literal);
  void ReadString(std::string& out);
  unsigned ReadHex4();
  void ReadNumber(Value& out);
  void ReadArray(Value& out, int depth);
  void ReadObject(Value& out, int depth);

  std::streambuf* input_;
  bool hitEnd_ = false;
  std::string text_;    // bytes of the text or number being read
  std::string key_;     // the member key being read
};

#endif  // VALUES_JSONREADER_H
