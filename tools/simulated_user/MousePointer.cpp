/*
 * Turns mouse sightings into pencil scripts. AimFor places the tip for a normalised screen point.
 * Follow chains scripts so each one starts where the previous one has the pencil at that moment;
 * the first one only rests the pencil.
 */
#include "tools/simulated_user/MousePointer.h"

#include <Eigen/Geometry>
#include <algorithm>

namespace Vorn {
namespace Tools {

namespace {

constexpr double kNearMm = 90;
constexpr double kDepthPerSquareMm = 0.004;
constexpr double kSideways = 1.0 / 3;
constexpr double kShortestMove = 0.01;
constexpr double kLongestMove = 0.1;

}  // namespace

PointerAim MousePointer::AimFor(const Eigen::Vector2d& normalised) const {
  const Eigen::Vector3d normal = truth_.Normal();
  const Eigen::Vector3d aimed = truth_.PointAt(normalised);
  const Eigen::Vector3d middle = truth_.PointAt({0.5, 0.5});
  PointerAim aim;
  aim.aim = aimed;
  const Eigen::Vector3d off = aimed - middle;
  // For an aimed point 100 mm from the middle, the tip stands 90 + 0.004 × 10000 = 130 mm out and
  // 33.3 mm to the side.
  aim.tip = aimed + (kNearMm + kDepthPerSquareMm * off.squaredNorm()) * normal +
            kSideways * normal.cross(off);
  return aim;
}

std::optional<PointerScript> MousePointer::Follow(const Eigen::Vector2d& normalised, double now) {
  if (last_ && *last_ == normalised) return std::nullopt;
  const PointerAim to = AimFor(normalised);
  if (!last_) {
    script_ = RestAt(to);
  } else {
    // Looks 0.5 s apart still give a 0.1 s move, and looks 2 ms apart give a 10 ms move.
    const double seconds = std::clamp(now - lastTime_, kShortestMove, kLongestMove);
    script_ = MoveScript(AimAt(script_, now - scriptStart_), to, seconds, 0.0, truth_.Normal());
  }
  last_ = normalised;
  lastTime_ = now;
  scriptStart_ = now;
  return script_;
}

}  // namespace Tools
}  // namespace Vorn
