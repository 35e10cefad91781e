#include "client/ToolList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

template class ElementList<ToolList, Tool>;

ToolList::ToolList() = default;

ToolList::ToolList(const ListBaseImplementation<Tool>& implementation) : ElementList(implementation) {}

ToolList::ToolList(ListBaseImplementation<Tool>&& implementation) : ElementList(std::move(implementation)) {}

ToolList::~ToolList() = default;

Tool ToolList::GetLeftmost() const {
  return ChooseExtreme(Elements()->elements, [](const Tool& e) { return e.GetPosition().x; });
}

Tool ToolList::GetRightmost() const {
  return ChooseExtreme(Elements()->elements, [](const Tool& e) { return -e.GetPosition().x; });
}

Tool ToolList::GetFrontmost() const {
  return ChooseExtreme(Elements()->elements, [](const Tool& e) { return e.GetPosition().z; });
}

ToolList& ToolList::Append(const ToolList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
