#ifndef CLIENT_FINGER_H
#define CLIENT_FINGER_H

#include "client/Pointable.h"

namespace Vorn {

class FingerImplementation;

// A pointable known to be a finger. Adds no data to Pointable.
class Finger : public Pointable {
 public:
  // A copy of the invalid finger (which answers IsFinger true).
  Finger();
  // A handle on a finger record inside a frame; see Pointable.
  explicit Finger(const FingerImplementation* record);
  // The same record when `pointable` IsFinger, otherwise the invalid finger.
  explicit Finger(const Pointable& pointable);
  ~Finger() override;
};

}  // namespace Vorn

#endif  // CLIENT_FINGER_H
