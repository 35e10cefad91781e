/*
 * Holds only the interaction box record's out-of-line destructor.
 */
#include "client/internal/InteractionBoxImplementation.h"

namespace Vorn {

InteractionBoxImplementation::~InteractionBoxImplementation() = default;

}  // namespace Vorn
