#ifndef CLIENT_INTERACTIONBOX_H
#define CLIENT_INTERACTIONBOX_H

#include <iosfwd>
#include <memory>
#include <string>

#include "client/Interface.h"
#include "client/Vector3.h"

namespace Vorn {

class InteractionBoxImplementation;

// The axis-aligned box of device space in which tracking is reliable. It maps
// device points to box-relative coordinates (0 to 1 across the box on each
// axis) and back, so that an application can map the box onto its window.
//
// Every box handle made from an implementation owns a private copy of it: a
// box does not keep its frame alive, and two boxes obtained by separate calls
// are never equal. Copies of one handle share that copy.
//
// Never fails: the invalid box has centre and size (0, 0, 0) and maps every
// point to (0, 0, 0). Against a box with a zero extent the mapping divides by
// zero (infinity or NaN; clamped to 0 or 1 when clamping).
//
// Threads: immutable; any thread may read it.
class InteractionBox : public Interface {
 public:
  // A copy of the invalid box.
  InteractionBox();
  // A handle owning a copy of `implementation`.
  explicit InteractionBox(const InteractionBoxImplementation& implementation);
  ~InteractionBox() override;

  // Box-relative coordinates of a device point: 0 at the box's low face, 1 at
  // its high face on each axis. With `clamp` each coordinate is limited to 0
  // to 1, and NaN becomes 0.
  Vector3 Normalize(const Vector3& position, bool clamp = true) const;
  // The device point of box-relative coordinates.
  Vector3 Denormalize(const Vector3& normalizedPosition) const;
  Vector3 GetCenter() const;
  float GetSizeX() const;
  float GetSizeY() const;
  float GetSizeZ() const;
  bool IsValid() const;
  // "Interaction Box: (0, 200, 0) (200, 200, 200)" (centre, then size), or
  // "Invalid Interaction Box".
  std::string ToString() const;

  // Equal when both read the same implementation and it is valid.
  bool operator==(const InteractionBox& other) const;
  bool operator!=(const InteractionBox& other) const;

 private:
  const InteractionBoxImplementation* Box() const;
};

// Writes ToString() and nothing else.
std::ostream& operator<<(std::ostream& out, const InteractionBox& box);

}  // namespace Vorn

#endif  // CLIENT_INTERACTIONBOX_H
