#ifndef VALUES_UTF_H
#define VALUES_UTF_H

#include <string>

// Conversions between UTF-8 byte strings and wide strings of 32-bit code
// units (wchar_t on this platform). Neither reports an error: at the first
// unit or byte it cannot convert, a conversion stops and returns what it
// converted before it. Both are pure functions; any thread may call them.
//
// They are lenient, not validators: overlong UTF-8 forms and encoded
// surrogates are decoded, and a lone low surrogate unit is encoded. Code that
// must reject malformed text needs a strict decoder.

// Each unit below 80 (hex) gives one byte, below 800 two, below 10000 three
// (a lone DC00 to DFFF unit included), up to 10FFFF four. A high surrogate
// (D800 to DBFF) followed by a low one (DC00 to DFFF) gives the four bytes of
// the code point the pair stands for. Stops at a high surrogate without a low
// one after it and at a unit above 10FFFF (a negative wchar_t counts as one).
std::string WideToUtf8(const std::wstring& wide);

// Decodes one- to four-byte sequences (lead bytes 00-7F, C0-DF, E0-EF,
// F0-F7). A lead byte met while a character is unfinished drops that
// character and starts anew; an unfinished character at the end is dropped.
// Stops at an ASCII byte where a continuation byte was due, at a continuation
// byte where none was due, at F8 to FF, and at a code point above 10FFFF.
std::wstring Utf8ToWide(const std::string& utf8);

#endif  // VALUES_UTF_H
