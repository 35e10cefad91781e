#ifndef VALUES_MESSAGEPACK_H
#define VALUES_MESSAGEPACK_H

#include <iosfwd>
#include <string>

#include "values/Value.h"

// MessagePack encoding of a Value. There is no reader. The writer keeps no
// state of its own: any thread may call it, each on its own stream.
//
// Each held type has one fixed form; multi-byte numbers are big-endian on
// every host:
//   null marker          C0;  bool  C2 / C3
//   int32_t, int64_t     the shortest of fixnum, D0, D1, D2 (then D3 for
//                        int64_t) that holds the value
//   uint32_t, uint64_t   CC up to 255 (never a fixnum), CD, CE, then CF
//   double               CB; a long double is rounded to double first
//   text                 A0+n up to 31 bytes, DA (16-bit), DB (32-bit);
//                        D9 is never used
//   list                 90+n up to 15 elements, DC, DD; then the elements
//   object               80+n up to 15 members, DE, DF; then key (as a
//                        text) and value for each member in key byte order
// A held float, a non-null pointer and Value::Nothing() have no form, nor
// has a text, list or object of 2^32 or more bytes or elements.

// Writes the encoding of `value` to `out` and returns true, or writes nothing
// and returns false when `value` itself has no form. An element of a list or
// object that has no form writes nothing while the container's count still
// includes it (no Value built by this system holds one). Write errors are
// left in the stream's state, which is not examined.
bool WriteMessagePack(const Value& value, std::ostream& out);

// The bytes WriteMessagePack would write into a fresh stream: empty when
// `value` has no form.
std::string ValueToMessagePack(const Value& value);

#endif  // VALUES_MESSAGEPACK_H
