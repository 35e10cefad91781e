/*
 * Adapts JsonReader and JsonWriter to standard streams and strings. ReadJson reads straight from
 * the stream buffer and turns reader failures into stream state bits. The writers map a quoted,
 * slash and pretty choice onto JsonWriter options, with odd indents giving compact text.
 */
#include "values/Json.h"

#include <istream>
#include <new>
#include <ostream>

#include "values/JsonReader.h"
#include "values/JsonWriter.h"

std::istream& ReadJson(std::istream& in, Value& destination) {
  // noskipws leaves leading white space to the reader; the sentry still refuses a stream that is
  // not good.
  const std::istream::sentry sentry(in, /*noskipws=*/true);
  if (!sentry) return in;
  JsonReader reader(in.rdbuf());
  Value result;
  bool ok = false;
  try {
    ok = reader.Read(result);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // The stream buffer failed: report it as the stream's own functions do.
    if (in.exceptions() & std::ios_base::badbit) throw;
    in.setstate(std::ios_base::badbit);
    return in;
  }
  // Only eofbit is set: a syntax error sets no failbit, so callers test `destination` instead.
  if (reader.HitEnd()) in.setstate(std::ios_base::eofbit);
  if (ok) destination.Swap(result);  // the old value goes with `result`
  return in;
}

bool WriteJson(const Value& value, std::ostream& out, bool quoted, bool escapeSlash, int indent) {
  JsonWriter::Options options;
  options.quoted = quoted;
  options.escapeSlash = escapeSlash;
  options.indent = indent;
  return JsonWriter::ToStream(value, options, out);
}

std::string ValueToJson(const Value& value, bool escapeSlash, bool pretty) {
  JsonWriter::Options options;
  options.quoted = true;
  options.escapeSlash = escapeSlash;
  options.indent = pretty ? 0 : 1;
  std::string out;
  // The result is ignored; a value that cannot be written leaves `out` empty.
  JsonWriter::ToString(value, options, out);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Value& v) {
  WriteJson(v, out, /*quoted=*/true, /*escapeSlash=*/true, /*indent=*/-1);
  return out;
}
