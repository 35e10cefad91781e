/*
 * Implements the pointable list on top of ElementList and explicitly instantiates that template
 * for PointableList here. The extreme-position queries pass the stored elements to chooser
 * helpers. Each Append overload delegates to AppendFrom, so finger and tool lists join as
 * pointable handles.
 */
#include "client/PointableList.h"

#include <utility>

#include "client/FingerList.h"
#include "client/ToolList.h"
#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<PointableList, Pointable>;

PointableList::PointableList() = default;

PointableList::PointableList(const ListBaseImplementation<Pointable>& implementation) : ElementList(implementation) {}

PointableList::PointableList(ListBaseImplementation<Pointable>&& implementation) : ElementList(std::move(implementation)) {}

PointableList::~PointableList() = default;

Pointable PointableList::GetLeftmost() const { return ChooseLeftmost(Elements()->elements); }

Pointable PointableList::GetRightmost() const { return ChooseRightmost(Elements()->elements); }

Pointable PointableList::GetFrontmost() const { return ChooseFrontmost(Elements()->elements); }

// Returning *this lets appends be chained.
PointableList& PointableList::Append(const PointableList& other) {
  AppendFrom(other);
  return *this;
}

PointableList& PointableList::Append(const FingerList& other) {
  AppendFrom(other);
  return *this;
}

PointableList& PointableList::Append(const ToolList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
