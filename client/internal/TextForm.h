#ifndef CLIENT_INTERNAL_TEXTFORM_H
#define CLIENT_INTERNAL_TEXTFORM_H

#include <charconv>
#include <cstdint>
#include <string>

namespace Vorn {

// "<kind> Id:<id>" with the id in plain decimal, independent of any locale.
inline std::string IdText(const char* kind, int64_t id) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, id);
  std::string text(kind);
  text += " Id:";
  text.append(digits, end.ptr);
  return text;
}

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_TEXTFORM_H
