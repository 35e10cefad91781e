#ifndef CLIENT_POINTABLELIST_H
#define CLIENT_POINTABLELIST_H

#include "client/ElementList.h"
#include "client/Pointable.h"

namespace Vorn {

class FingerList;
class ToolList;

// The pointables of a frame or hand (fingers first, then tools), or of a gesture.
// Threads and lifetime: see ElementList.
class PointableList : public ElementList<PointableList, Pointable> {
 public:
  // An empty list.
  PointableList();
  // A list of copies of the given implementation's elements.
  explicit PointableList(const ListBaseImplementation<Pointable>& implementation);
  // The same, taking the elements over.
  explicit PointableList(ListBaseImplementation<Pointable>&& implementation);
  ~PointableList() override;

  // The element whose position has the smallest x (leftmost), the largest x
  // (rightmost) or the smallest z (frontmost, nearest the user). The first of
  // equal extremes wins; an element whose coordinate is NaN is never chosen,
  // nor one whose key is not below the largest finite float. The invalid
  // element for an empty list or when none qualifies.
  Pointable GetLeftmost() const;
  Pointable GetRightmost() const;
  Pointable GetFrontmost() const;

  // Appends copies of the other list's elements, in order, and returns this
  // list. Every copy of this handle sees them; the other list is unchanged.
  // Fingers and tools become pointable handles on the same records.
  PointableList& Append(const PointableList& other);
  PointableList& Append(const FingerList& other);
  PointableList& Append(const ToolList& other);
};

}  // namespace Vorn

#endif  // CLIENT_POINTABLELIST_H
