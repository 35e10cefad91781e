/*
 * Defines FingerList over ElementList. The three extreme queries hand the list's element vector to
 * the Choose helpers, which apply the selection rules the header states.
 */
#include "client/FingerList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<FingerList, Finger>;

FingerList::FingerList() = default;

FingerList::FingerList(const ListBaseImplementation<Finger>& implementation) : ElementList(implementation) {}

FingerList::FingerList(ListBaseImplementation<Finger>&& implementation) : ElementList(std::move(implementation)) {}

FingerList::~FingerList() = default;

Finger FingerList::GetLeftmost() const { return ChooseLeftmost(Elements()->elements); }

Finger FingerList::GetRightmost() const { return ChooseRightmost(Elements()->elements); }

Finger FingerList::GetFrontmost() const { return ChooseFrontmost(Elements()->elements); }

// Returns this list so appends can chain; the other list may be this one.
FingerList& FingerList::Append(const FingerList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
