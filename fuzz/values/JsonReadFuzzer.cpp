// Feeds arbitrary bytes to ReadJson. Beyond not crashing, hanging or leaking:
// a failed read leaves the destination alone, and what was read writes out as
// text that reads back whole and settles after one pass (the first pass may
// turn -0.0 or an integral double into an integer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "values/Json.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

Value ReadWhole(const std::string& text) {
  std::istringstream in(text);
  Value v = Value::Nothing();
  ReadJson(in, v);
  Check(!ValueToJson(v, true, false).empty());  // something was read
  Check(in.rdbuf()->sgetc() == EOF);            // and all of it
  return v;
}

void CheckSettles(const Value& v, bool escapeSlash, bool pretty) {
  const std::string first = ValueToJson(v, escapeSlash, pretty);
  const std::string second = ValueToJson(ReadWhole(first), escapeSlash, pretty);
  const std::string third = ValueToJson(ReadWhole(second), escapeSlash, pretty);
  Check(second == third);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  Value v = Value::Nothing();
  ReadJson(in, v);
  if (ValueToJson(v, true, false).empty()) return 0;  // not read: still Nothing

  CheckSettles(v, true, false);
  CheckSettles(v, false, true);
  // The conversions never fail, whatever was read.
  (void)ValueToBool(v);
  (void)ValueToInt32(v);
  (void)ValueToUInt32(v);
  (void)ValueToUInt64(v);
  (void)ValueToDouble(v);
  (void)ValueToString(v);
  return 0;
}
