/*
 * Wraps a Pointable as a tool, falling back to the invalid tool when IsTool is false.
 */
#include "client/Tool.h"

#include "client/internal/InvalidObjects.h"
#include "client/internal/PointableImplementation.h"

namespace Vorn {

Tool::Tool() : Pointable(InvalidTool()) {}

Tool::Tool(const ToolImplementation* record) : Pointable(record) {}

Tool::Tool(const Pointable& pointable)
    : Pointable(pointable.IsTool() ? pointable : static_cast<const Pointable&>(InvalidTool())) {}

Tool::~Tool() = default;

}  // namespace Vorn
