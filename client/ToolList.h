#ifndef CLIENT_TOOLLIST_H
#define CLIENT_TOOLLIST_H

#include "client/ElementList.h"
#include "client/Tool.h"

namespace Vorn {

// The tools of a frame or hand.
// Threads and lifetime: see ElementList.
class ToolList : public ElementList<ToolList, Tool> {
 public:
  // An empty list.
  ToolList();
  // A list of copies of the given implementation's elements.
  explicit ToolList(const ListBaseImplementation<Tool>& implementation);
  // The same, taking the elements over.
  explicit ToolList(ListBaseImplementation<Tool>&& implementation);
  ~ToolList() override;

  // The element whose position has the smallest x (leftmost), the largest x
  // (rightmost) or the smallest z (frontmost, nearest the user). The first of
  // equal extremes wins; an element whose coordinate is NaN is never chosen,
  // nor one whose key is not below the largest finite float. The invalid
  // element for an empty list or when none qualifies.
  Tool GetLeftmost() const;
  Tool GetRightmost() const;
  Tool GetFrontmost() const;

  // Appends copies of the other list's elements (see PointableList::Append).
  ToolList& Append(const ToolList& other);
};

}  // namespace Vorn

#endif  // CLIENT_TOOLLIST_H
