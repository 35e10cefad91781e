#ifndef CLIENT_TOOL_H
#define CLIENT_TOOL_H

#include "client/Pointable.h"

namespace Vorn {

class ToolImplementation;

// A pointable known to be a tool (a pencil, a chopstick). Adds no data to
// Pointable.
class Tool : public Pointable {
 public:
  // A copy of the invalid tool (which answers IsTool true).
  Tool();
  // A handle on a tool record inside a frame; see Pointable.
  explicit Tool(const ToolImplementation* record);
  // The same record when `pointable` IsTool, otherwise the invalid tool.
  explicit Tool(const Pointable& pointable);
  ~Tool() override;
};

}  // namespace Vorn

#endif  // CLIENT_TOOL_H
