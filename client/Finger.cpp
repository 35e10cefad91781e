/*
 * Builds Finger handles, falling back to the invalid finger.
 */
#include "client/Finger.h"

#include "client/internal/InvalidObjects.h"
#include "client/internal/PointableImplementation.h"

namespace Vorn {

Finger::Finger() : Pointable(InvalidFinger()) {}

Finger::Finger(const FingerImplementation* record) : Pointable(record) {}

// Any pointable that is not a finger becomes the invalid finger; the cast gives both branches one
// type.
Finger::Finger(const Pointable& pointable)
    : Pointable(pointable.IsFinger() ? pointable : static_cast<const Pointable&>(InvalidFinger())) {}

Finger::~Finger() = default;

}  // namespace Vorn
