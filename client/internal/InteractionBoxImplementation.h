#ifndef CLIENT_INTERNAL_INTERACTIONBOXIMPLEMENTATION_H
#define CLIENT_INTERNAL_INTERACTIONBOXIMPLEMENTATION_H

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

// Centre and extent of an interaction box; never changed after construction.
class InteractionBoxImplementation : public Interface::Implementation {
 public:
  // The invalid box: centre and size zero.
  InteractionBoxImplementation() = default;
  // A valid box.
  InteractionBoxImplementation(const Vector3& centre_, const Vector3& size_)
      : centre(centre_), size(size_), valid(true) {}
  InteractionBoxImplementation(const InteractionBoxImplementation&) = default;
  ~InteractionBoxImplementation() override;

  Vector3 centre;
  Vector3 size;
  bool valid = false;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_INTERACTIONBOXIMPLEMENTATION_H
