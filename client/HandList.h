#ifndef CLIENT_HANDLIST_H
#define CLIENT_HANDLIST_H

#include "client/ElementList.h"
#include "client/Hand.h"

namespace Vorn {

// The hands of a frame, or those a gesture names.
// Threads and lifetime: see ElementList.
class HandList : public ElementList<HandList, Hand> {
 public:
  // An empty list.
  HandList();
  // A list of copies of the given implementation's elements.
  explicit HandList(const ListBaseImplementation<Hand>& implementation);
  // The same, taking the elements over.
  explicit HandList(ListBaseImplementation<Hand>&& implementation);
  ~HandList() override;

  // The element whose position has the smallest x (leftmost), the largest x
  // (rightmost) or the smallest z (frontmost, nearest the user). The first of
  // equal extremes wins; an element whose coordinate is NaN is never chosen,
  // nor one whose key is not below the largest finite float. The invalid
  // element for an empty list or when none qualifies.
  Hand GetLeftmost() const;
  Hand GetRightmost() const;
  Hand GetFrontmost() const;

  // Appends copies of the other list's elements (see PointableList::Append).
  HandList& Append(const HandList& other);
};

}  // namespace Vorn

#endif  // CLIENT_HANDLIST_H
