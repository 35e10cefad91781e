#ifndef VALUES_JSON_H
#define VALUES_JSON_H

#include <iosfwd>
#include <string>

#include "values/Value.h"

// JSON text of a Value. Reader and writer keep no state of their own: any
// thread may call them, each on its own stream and Value. Numbers are read
// and written in the classic locale whatever the process or stream locale.

// Arrays and objects nested deeper than this are a syntax error, so that no
// input can exhaust the reader's stack (or that of copying or writing what it
// built).
constexpr int kJsonMaxDepth = 512;

// Reads one JSON value from the stream's current position, one byte at a
// time, leaving the bytes after it unread. On success `destination` receives
// the value (its old value is released). On a syntax error, a nesting deeper
// than kJsonMaxDepth or a premature end, `destination` keeps its old value and
// nothing is thrown or returned to say so; the caller inspects `destination`.
// Meeting the end of input sets eofbit. The reader is lenient: commas are
// optional between elements and members and may repeat or trail (but not
// lead), and a leading 0 ends a number ("012" reads 0 and leaves "12").
// Integers are held as int32_t, uint32_t, uint64_t or int64_t, the narrowest
// of those in that order that holds them; numbers with a fraction or an
// exponent as double. \u escapes are stored as UTF-8.
std::istream& ReadJson(std::istream& in, Value& destination);

// Writes `value` to `out` and returns true, or writes nothing and returns
// false when its held type cannot be written (a held float, a non-null
// pointer, Nothing()). Inside a list or object such a value writes nothing
// while its separators are still written.
//
//  - quoted off: the display form: texts and keys as their raw bytes, no
//    white space anywhere;
//  - quoted on, odd indent: compact JSON;
//  - quoted on, even indent n: pretty JSON, two spaces per level; n > 0
//    starts with a line break and n spaces, n <= 0 starts in place and
//    indents nested lines from -n. Each line break flushes `out`. This is the
//    settings-file form: doubles are written with the fewest significant
//    digits (at least six) that read back to the same double, and infinities
//    and NaN as null.
// In the other forms a double is written with the stream's floating-point
// formatting (six significant digits, %g-style, on a fresh stream), NaN as
// null. `escapeSlash` writes '/' inside texts as "\/". Quoted texts escape
// '"', '\', \b \f \n \r \t and the zero byte (as \u0000); every other byte is
// written unchanged. The stream's state is not examined; write errors are left
// in it.
bool WriteJson(const Value& value, std::ostream& out, bool quoted, bool escapeSlash, int indent);

// JSON text of `value`: pretty (indent 0) or compact (indent 1), as if
// written into a fresh stream; the empty text when it cannot be written.
// Equal values give equal compact texts, which callers use as a test of
// equality (doubles compare to six significant digits).
std::string ValueToJson(const Value& value, bool escapeSlash, bool pretty);

#endif  // VALUES_JSON_H
