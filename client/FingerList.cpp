#include "client/FingerList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<FingerList, Finger>;

FingerList::FingerList() = default;

FingerList::FingerList(const ListBaseImplementation<Finger>& implementation) : ElementList(implementation) {}

FingerList::FingerList(ListBaseImplementation<Finger>&& implementation) : ElementList(std::move(implementation)) {}

FingerList::~FingerList() = default;

Finger FingerList::GetLeftmost() const {
  return ChooseExtreme(Elements()->elements, [](const Finger& e) { return e.GetPosition().x; });
}

Finger FingerList::GetRightmost() const {
  return ChooseExtreme(Elements()->elements, [](const Finger& e) { return -e.GetPosition().x; });
}

Finger FingerList::GetFrontmost() const {
  return ChooseExtreme(Elements()->elements, [](const Finger& e) { return e.GetPosition().z; });
}

FingerList& FingerList::Append(const FingerList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
