/*
 * Instantiates ElementList for hands in this unit and adds the extreme-position queries, which
 * pass the list's element vector to the Choose helpers; tie-breaking and the invalid result come
 * from those helpers.
 */
#include "client/HandList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<HandList, Hand>;

HandList::HandList() = default;

HandList::HandList(const ListBaseImplementation<Hand>& implementation) : ElementList(implementation) {}

HandList::HandList(ListBaseImplementation<Hand>&& implementation) : ElementList(std::move(implementation)) {}

HandList::~HandList() = default;

Hand HandList::GetLeftmost() const { return ChooseLeftmost(Elements()->elements); }

Hand HandList::GetRightmost() const { return ChooseRightmost(Elements()->elements); }

Hand HandList::GetFrontmost() const { return ChooseFrontmost(Elements()->elements); }

HandList& HandList::Append(const HandList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
