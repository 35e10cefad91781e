#ifndef TOOLS_SIMULATED_USER_POINTERMOVES_H
#define TOOLS_SIMULATED_USER_POINTERMOVES_H

#include <Eigen/Core>

#include "tools/tracking_standin/PointerScript.h"

namespace Vorn {
namespace Tools {

// Where the pointing tool is and the point it aims at (device millimetres).
struct PointerAim {
  Eigen::Vector3d tip{0, 200, 0};
  Eigen::Vector3d aim{0, 200, -1};
};

// The tool's place in `script` `seconds` after the script started.
PointerAim AimAt(const PointerScript& script, double seconds);

// A script that rests at `aim` from its start on.
PointerScript RestAt(const PointerAim& aim);

// A script that moves the tool from `from` to `to` in `seconds` (tip and aim
// point along straight lines at constant speed) and then rests at `to`
// for as long as it runs. When the tips are less than `minTravelMm` apart the
// tip first swings out along `away` (a unit vector) and back, so that it
// travels at least that far: the locator takes a new rest only after the tip
// moved clearly.
PointerScript MoveScript(const PointerAim& from, const PointerAim& to, double seconds,
                         double minTravelMm, const Eigen::Vector3d& away);

Eigen::Vector3d ToEigen(const Point3& p);
Point3 ToPoint(const Eigen::Vector3d& v);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_POINTERMOVES_H
