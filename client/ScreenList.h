#ifndef CLIENT_SCREENLIST_H
#define CLIENT_SCREENLIST_H

#include "client/ElementList.h"
#include "client/Screen.h"
#include "client/Vector3.h"

namespace Vorn {

class Pointable;

// The located screens of a host, with searches for the screen a pointer is
// aimed at.
//
// Each search compares, per screen, the hit (or projection) clamped to the
// screen with the practically unclamped one: a hit on the screen itself has
// distance 0 between them, one outside grows with how far outside it lies.
// The screen with the smallest such distance wins; within 0.000001 of it the
// one whose clamped hit lies nearer the ray origin (or the point) wins, and
// between exact ties the earlier screen stays. A screen the ray misses is
// never chosen. The invalid screen when none is chosen or the list is empty.
//
// Threads and lifetime: see ElementList.
class ScreenList : public ElementList<ScreenList, Screen> {
 public:
  // An empty list.
  ScreenList();
  // A list of copies of the given implementation's elements.
  explicit ScreenList(const ListBaseImplementation<Screen>& implementation);
  // The same, taking the elements over.
  explicit ScreenList(ListBaseImplementation<Screen>&& implementation);
  ~ScreenList() override;

  // The screen the pointable's tip and direction point at.
  Screen NearestHitForPointable(const Pointable& pointable) const;
  // The screen the ray from `origin` along `direction` points at.
  Screen NearestHitForRay(const Vector3& origin, const Vector3& direction) const;
  // The screen nearest to `point`, by orthogonal projection.
  Screen NearestToPoint(const Vector3& point) const;
};

}  // namespace Vorn

#endif  // CLIENT_SCREENLIST_H
