#ifndef CLIENT_GESTURELIST_H
#define CLIENT_GESTURELIST_H

#include "client/ElementList.h"
#include "client/Gesture.h"

namespace Vorn {

// The gestures of a frame, or of the frames since an earlier one.
// Threads and lifetime: see ElementList.
class GestureList : public ElementList<GestureList, Gesture> {
 public:
  // An empty list.
  GestureList();
  // A list of copies of the given implementation's elements.
  explicit GestureList(const ListBaseImplementation<Gesture>& implementation);
  // The same, taking the elements over.
  explicit GestureList(ListBaseImplementation<Gesture>&& implementation);
  ~GestureList() override;

  // Appends copies of the other list's elements (see PointableList::Append).
  GestureList& Append(const GestureList& other);
};

}  // namespace Vorn

#endif  // CLIENT_GESTURELIST_H
