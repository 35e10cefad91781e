#ifndef CLIENT_LOGRECORD_H
#define CLIENT_LOGRECORD_H

#include <cstdint>
#include <string>

namespace Vorn {

// One log message of the tracking service, its four fields carried unchanged.
// Listeners receive it by constant reference. A plain value: no locking.
struct LogRecord {
  int64_t valueA = 0;
  int32_t valueB = 0;
  int32_t valueC = 0;
  std::string text;
};

}  // namespace Vorn

#endif  // CLIENT_LOGRECORD_H
