/*
 * Builds pointer scripts from tip-and-aim pairs. AimAt reads a place back out of a running script,
 * and RestAt holds one place. MoveScript starts at `from` and reaches `to` either in one straight
 * step or, for short moves, in two halves through a point lifted along `away`.
 */
#include "tools/simulated_user/PointerMoves.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Vorn {
namespace Tools {

Eigen::Vector3d ToEigen(const Point3& p) { return {p.x, p.y, p.z}; }

Point3 ToPoint(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }

PointerAim AimAt(const PointerScript& script, double seconds) {
  const PointerPose pose = script.At(seconds);
  PointerAim aim;
  aim.tip = ToEigen(pose.tip);
  // The script keeps only the direction; any point along it serves as the
  // aim of the next move's start.
  aim.aim = aim.tip + 100.0 * ToEigen(pose.direction);
  return aim;
}

PointerScript RestAt(const PointerAim& aim) {
  // A single step of zero length, so the script holds this place from its start.
  return PointerScript({{ToPoint(aim.tip), ToPoint(aim.aim), 0.0, 0.0}}, false);
}

PointerScript MoveScript(const PointerAim& from, const PointerAim& to, double seconds,
                         double minTravelMm, const Eigen::Vector3d& away) {
  std::vector<PointerScript::Step> steps;
  steps.push_back({ToPoint(from.tip), ToPoint(from.aim), 0.0, 0.0});
  const double distance = (to.tip - from.tip).norm();
  if (distance < minTravelMm) {
    const double half = minTravelMm / 2;
    // The lift makes each leg half of minTravelMm when `away` is across the move: minTravelMm 20
    // and tips 12 mm apart give lift sqrt(100 - 36) = 8, legs sqrt(36 + 64) = 10, 20 mm in all.
    const double lift = std::sqrt(std::max(0.0, half * half - distance * distance / 4));
    const Eigen::Vector3d viaTip = (from.tip + to.tip) / 2 + lift * away;
    const Eigen::Vector3d viaAim = (from.aim + to.aim) / 2 + lift * away;
    steps.push_back({ToPoint(viaTip), ToPoint(viaAim), 0.0, seconds / 2});
    steps.push_back({ToPoint(to.tip), ToPoint(to.aim), 0.0, seconds / 2});
  } else {
    steps.push_back({ToPoint(to.tip), ToPoint(to.aim), 0.0, seconds});
  }
  return PointerScript(std::move(steps), false);
}

}  // namespace Tools
}  // namespace Vorn
