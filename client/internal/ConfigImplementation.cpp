#include "client/internal/ConfigImplementation.h"

namespace Vorn {

// The embedded handler starts as the active one.
ConfigImplementation::ConfigImplementation() : active_(&embedded_) {}

ConfigImplementation::~ConfigImplementation() = default;

}  // namespace Vorn
