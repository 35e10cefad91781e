#ifndef TOOLS_SIMULATED_USER_MOUSEPOINTER_H
#define TOOLS_SIMULATED_USER_MOUSEPOINTER_H

#include <Eigen/Core>
#include <optional>

#include "tools/simulated_user/GroundTruthScreen.h"
#include "tools/simulated_user/PointerMoves.h"
#include "tools/tracking_standin/PointerScript.h"

namespace Vorn {
namespace Tools {

// The pencil held by the mouse: the mouse's place on the locator's screen
// (normalised, x from the left and y from the bottom; outside 0..1 off the
// screen) is the point of the ground-truth screen the pencil aims at.
//
// The tip moves with the aim, so that moving the mouse moves the tip (the
// locator re-arms on tip speed) and resting the mouse rests the pencil: it
// stands in front of the aimed point, 90 mm out at the middle of the screen
// and farther out towards the edges (0.004 mm per square millimetre of the
// aimed point's distance from the middle), and off to the side by a third of
// that distance, turned a quarter round. The rays of different points thus
// neither stay parallel nor meet in one point, and, the offset not being
// affine in the aimed point, no slice through them is a second screen that
// fits as well: the fit has what it needs.
//
// Not synchronised; one thread.
class MousePointer {
 public:
  explicit MousePointer(GroundTruthScreen truth) : truth_(std::move(truth)) {}

  PointerAim AimFor(const Eigen::Vector2d& normalised) const;

  // The mouse seen at `normalised` at `now` (seconds, steady clock): a script
  // that moves the pencil there from where it is, in the time since the last
  // look (between 10 and 100 ms), and rests; nothing when the mouse has not
  // moved.
  std::optional<PointerScript> Follow(const Eigen::Vector2d& normalised, double now);

 private:
  const GroundTruthScreen truth_;
  std::optional<Eigen::Vector2d> last_;
  double lastTime_ = 0;
  PointerScript script_;
  double scriptStart_ = 0;
};

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_MOUSEPOINTER_H
