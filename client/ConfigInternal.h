#ifndef CLIENT_CONFIGINTERNAL_H
#define CLIENT_CONFIGINTERNAL_H

#include "client/Config.h"

namespace Vorn {

// A Config seen through the library's internal view; it shares the other
// handle's settings and adds nothing.
class ConfigInternal : public Config {
 public:
  explicit ConfigInternal(const Config& config);
  ~ConfigInternal() override;
};

}  // namespace Vorn

#endif  // CLIENT_CONFIGINTERNAL_H
