/*
 * Instantiates ElementList for gestures in this unit, so the shared list code is compiled here
 * once; the constructors and Append only forward to that base.
 */
#include "client/GestureList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<GestureList, Gesture>;

GestureList::GestureList() = default;

GestureList::GestureList(const ListBaseImplementation<Gesture>& implementation) : ElementList(implementation) {}

GestureList::GestureList(ListBaseImplementation<Gesture>&& implementation) : ElementList(std::move(implementation)) {}

GestureList::~GestureList() = default;

GestureList& GestureList::Append(const GestureList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
