#ifndef CLIENT_ELEMENTLIST_H
#define CLIENT_ELEMENTLIST_H

#include <cstdint>

#include "client/Interface.h"
#include "client/ListIterator.h"

namespace Vorn {

template <class T>
class ListBaseImplementation;

// What every list type shares: an ordered sequence of element handles behind
// a shared implementation. `Derived` is the list class, `T` its element
// handle. The elements are ordinary handles, so a list keeps every frame its
// elements belong to alive.
//
// Lists handed out by frames, hands and gestures are new on every call and
// share nothing with the frame's own records.
//
// Threads: reading a list from several threads at once is safe. Append
// changes the shared implementation without a lock: never append to a list
// while any copy of it is read on another thread.
template <class Derived, class T>
class ElementList : public Interface {
 public:
  using ElementType = T;

  // An empty list with an implementation of its own.
  ElementList();
  // A list holding copies of the given implementation's elements; the given
  // implementation is not kept.
  explicit ElementList(const ListBaseImplementation<T>& implementation);
  // The same, taking the elements over instead of copying them.
  explicit ElementList(ListBaseImplementation<T>&& implementation);
  ~ElementList() override;

  int32_t GetCount() const;
  bool IsEmpty() const;
  bool Empty() const;
  // A copy of the element at `index`, for -count <= index < count; a negative
  // index counts from the end (-1 is the last). The invalid element for any
  // other index.
  T GetAt(int32_t index) const;

  ListIterator<Derived> begin() const;
  ListIterator<Derived> end() const;

 protected:
  template <class, class>
  friend class ElementList;

  ListBaseImplementation<T>* Elements() const;
  // Appends copies of `other`'s elements; `other` may be this list or a copy
  // of it.
  template <class OtherList, class U>
  void AppendFrom(const ElementList<OtherList, U>& other);
};

}  // namespace Vorn

#endif  // CLIENT_ELEMENTLIST_H
