#ifndef CLIENT_INTERNAL_LISTBASEIMPLEMENTATION_H
#define CLIENT_INTERNAL_LISTBASEIMPLEMENTATION_H

#include <cfloat>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "client/ElementList.h"

namespace Vorn {

// The implementation behind a list of T handles: the handles in list order.
// Not synchronised; see ElementList for the rules of use.
template <class T>
class ListBaseImplementation : public Interface::Implementation {
 public:
  ListBaseImplementation() = default;
  ListBaseImplementation(const ListBaseImplementation&) = default;
  ListBaseImplementation(ListBaseImplementation&& other) noexcept
      : elements(std::move(other.elements)) {}
  ~ListBaseImplementation() override = default;

  std::vector<T> elements;
};

// The definitions of ElementList. Each list's .cpp includes this header and
// instantiates its ElementList explicitly, so the element types stay out of
// the public headers' include chains.

template <class Derived, class T>
ElementList<Derived, T>::ElementList()
    : Interface(std::make_shared<ListBaseImplementation<T>>()) {}

template <class Derived, class T>
ElementList<Derived, T>::ElementList(const ListBaseImplementation<T>& implementation)
    : Interface(std::make_shared<ListBaseImplementation<T>>(implementation)) {}

template <class Derived, class T>
ElementList<Derived, T>::ElementList(ListBaseImplementation<T>&& implementation)
    : Interface(std::make_shared<ListBaseImplementation<T>>(std::move(implementation))) {}

template <class Derived, class T>
ElementList<Derived, T>::~ElementList() = default;

template <class Derived, class T>
ListBaseImplementation<T>* ElementList<Derived, T>::Elements() const {
  return static_cast<ListBaseImplementation<T>*>(GetImplementation());
}

template <class Derived, class T>
int32_t ElementList<Derived, T>::GetCount() const {
  return static_cast<int32_t>(Elements()->elements.size());
}

template <class Derived, class T>
bool ElementList<Derived, T>::IsEmpty() const {
  return Elements()->elements.empty();
}

template <class Derived, class T>
bool ElementList<Derived, T>::Empty() const {
  return Elements()->elements.empty();
}

template <class Derived, class T>
T ElementList<Derived, T>::GetAt(int32_t index) const {
  const std::vector<T>& elements = Elements()->elements;
  const int64_t count = static_cast<int64_t>(elements.size());
  int64_t i = index;
  if (i < 0) i += count;
  if (i < 0 || i >= count) return T();
  return elements[static_cast<std::size_t>(i)];
}

template <class Derived, class T>
ListIterator<Derived> ElementList<Derived, T>::begin() const {
  return ListIterator<Derived>(static_cast<const Derived*>(this), 0);
}

template <class Derived, class T>
ListIterator<Derived> ElementList<Derived, T>::end() const {
  return ListIterator<Derived>(static_cast<const Derived*>(this), GetCount());
}

template <class Derived, class T>
template <class OtherList, class U>
void ElementList<Derived, T>::AppendFrom(const ElementList<OtherList, U>& other) {
  // Copy the source first: appending a list to itself must not read the
  // vector it is growing.
  const std::vector<U>& source = other.Elements()->elements;
  std::vector<T> copies(source.begin(), source.end());
  std::vector<T>& target = Elements()->elements;
  target.insert(target.end(), copies.begin(), copies.end());
}

// The element with the smallest key, the first of equal ones; an element whose
// key is NaN or not below the largest finite float is never chosen. The
// invalid element (T()) when none qualifies.
template <class T, class Key>
T ChooseExtreme(const std::vector<T>& elements, Key key) {
  if (elements.empty()) return T();
  float best = FLT_MAX;
  const T* chosen = nullptr;
  for (const T& element : elements) {
    const float k = key(element);
    if (k < best) {
      best = k;
      chosen = &element;
    }
  }
  return chosen != nullptr ? *chosen : T();
}

// The extremes of the lists whose elements have a position (GetPosition):
// the smallest x (leftmost), the largest x (rightmost, as the smallest -x) and
// the smallest z (frontmost), each by ChooseExtreme's rule.
template <class T>
T ChooseLeftmost(const std::vector<T>& elements) {
  return ChooseExtreme(elements, [](const T& e) { return e.GetPosition().x; });
}

template <class T>
T ChooseRightmost(const std::vector<T>& elements) {
  return ChooseExtreme(elements, [](const T& e) { return -e.GetPosition().x; });
}

template <class T>
T ChooseFrontmost(const std::vector<T>& elements) {
  return ChooseExtreme(elements, [](const T& e) { return e.GetPosition().z; });
}

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_LISTBASEIMPLEMENTATION_H
