#ifndef CLIENT_FINGERLIST_H
#define CLIENT_FINGERLIST_H

#include "client/ElementList.h"
#include "client/Finger.h"

namespace Vorn {

// The fingers of a frame or hand.
// Threads and lifetime: see ElementList.
class FingerList : public ElementList<FingerList, Finger> {
 public:
  // An empty list.
  FingerList();
  // A list of copies of the given implementation's elements.
  explicit FingerList(const ListBaseImplementation<Finger>& implementation);
  // The same, taking the elements over.
  explicit FingerList(ListBaseImplementation<Finger>&& implementation);
  ~FingerList() override;

  // The element whose position has the smallest x (leftmost), the largest x
  // (rightmost) or the smallest z (frontmost, nearest the user). The first of
  // equal extremes wins; an element whose coordinate is NaN is never chosen,
  // nor one whose key is not below the largest finite float. The invalid
  // element for an empty list or when none qualifies.
  Finger GetLeftmost() const;
  Finger GetRightmost() const;
  Finger GetFrontmost() const;

  // Appends copies of the other list's elements (see PointableList::Append).
  FingerList& Append(const FingerList& other);
};

}  // namespace Vorn

#endif  // CLIENT_FINGERLIST_H
