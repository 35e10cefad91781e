/*
 * Picks one screen for a ray or a point. Each of the two searches runs the shared ChooseScreen
 * loop and differs from the other only in its candidate lambda, which is a ray intersection or an
 * orthogonal projection. The loop calls that lambda twice per screen, once clamped to the screen
 * and once nearly unclamped, and scores the screen from the two results.
 */
#include "client/ScreenList.h"

#include <cfloat>
#include <utility>

#include "client/Pointable.h"
#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

// Explicit instantiation, so the list template's members are compiled here for ScreenList.
template class ElementList<ScreenList, Screen>;

namespace {

// Clamp ratios: the screen itself, and so large that practically nothing is
// clamped.
constexpr float kOnScreen = 1.0f;
constexpr float kUnclamped = 1000.0f;

float SquaredDistance(const Vector3& a, const Vector3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// `candidate(screen, ratio)` gives the hit or projection on a screen; `from`
// is the ray origin or the point. NaN candidates fail every comparison.
template <class Candidate>
Screen ChooseScreen(const std::vector<Screen>& screens, const Vector3& from, Candidate candidate) {
  if (screens.empty()) return Screen();
  // Starting at FLT_MAX, any finite d can win. A d of infinity fails both tests, so if every
  // screen gives infinity, none is chosen.
  float bestDistance = FLT_MAX;
  float bestRange = FLT_MAX;
  const Screen* chosen = nullptr;
  for (const Screen& screen : screens) {
    const Vector3 nearHit = candidate(screen, kOnScreen);
    const Vector3 farHit = candidate(screen, kUnclamped);
    // d is squared. For example, candidates that differ by (3, 4, 0) give d = 25.
    const float d = SquaredDistance(nearHit, farHit);
    const float r = SquaredDistance(from, nearHit);
    // A d not more than 0.000001 above the best still wins when its r is smaller, and it then
    // becomes the best. For example, d 0.0000005 with r 40 replaces d 0 with r 100. The tolerance
    // is therefore measured from the latest choice.
    if (d < bestDistance || (d - bestDistance < 0.000001f && r < bestRange)) {
      bestDistance = d;
      bestRange = r;
      chosen = &screen;
    }
  }
  // chosen stays null when no screen passed either test, for instance when every candidate is NaN.
  return chosen != nullptr ? *chosen : Screen();
}

}  // namespace

ScreenList::ScreenList() = default;

ScreenList::ScreenList(const ListBaseImplementation<Screen>& implementation) : ElementList(implementation) {}

ScreenList::ScreenList(ListBaseImplementation<Screen>&& implementation) : ElementList(std::move(implementation)) {}

ScreenList::~ScreenList() = default;

Screen ScreenList::NearestHitForPointable(const Pointable& pointable) const {
  // The pointable's position is the ray origin, so r measures distance from it.
  return NearestHitForRay(pointable.GetPosition(), pointable.GetDirection());
}

Screen ScreenList::NearestHitForRay(const Vector3& origin, const Vector3& direction) const {
  // Both calls per screen share the origin and direction; only the clamp ratio differs.
  return ChooseScreen(Elements()->elements, origin, [&](const Screen& screen, float ratio) {
    return screen.IntersectRay(origin, direction, false, ratio);
  });
}

Screen ScreenList::NearestToPoint(const Vector3& point) const {
  return ChooseScreen(Elements()->elements, point, [&](const Screen& screen, float ratio) {
    return screen.ProjectPoint(point, false, ratio);
  });
}

}  // namespace Vorn
