#ifndef VALUES_JSONWRITER_H
#define VALUES_JSONWRITER_H

#include <iosfwd>
#include <string>

#include "values/Value.h"

// Internal to values/: the writer behind WriteJson, ValueToJson and
// ValueToString (see values/Json.h for the forms). Output is gathered in a
// text and handed to a stream in blocks.
class JsonWriter {
 public:
  struct Options {
    bool quoted = true;
    bool escapeSlash = true;
    int indent = -1;
  };

  // Appends `value` to `out` as a fresh classic-locale stream would receive it.
  // Returns false, appending nothing, when the held type cannot be written.
  static bool ToString(const Value& value, const Options& options, std::string& out);

  // Writes `value` to `out`, following the stream's number formatting (in the
  // classic locale); flushes it at every pretty line break.
  static bool ToStream(const Value& value, const Options& options, std::ostream& out);

 private:
  JsonWriter(std::string& buffer, std::ostream* stream, const Options& options);

  static int StartIndent(const Options& options);
  bool Write(const Value& value, int indent);
  void WriteQuoted(const std::string& text);
  void WriteInt32(int32_t n);
  void WriteDouble(double d);
  void WriteLongDouble(long double d);
  void LineBreak(int spaces);
  void MaybeDrain();
  void Drain();

  std::string& buffer_;
  std::ostream* stream_;  // null when writing into a text
  bool quoted_;
  bool escapeSlash_;
  bool plainIntegers_;  // the stream formats int32_t as plain decimal
  bool plainDoubles_;   // the stream formats doubles as a fresh one would
};

#endif  // VALUES_JSONWRITER_H
