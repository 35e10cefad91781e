/*
 * Instantiates the list template for tools. The three extreme searches pass the element vector to
 * shared choosers. Append copies through AppendFrom and returns this list, so calls can chain.
 */
#include "client/ToolList.h"

#include <utility>

#include "client/internal/ListBaseImplementation.h"

namespace Vorn {

// Explicit instantiation: the template's members are compiled here for ToolList.
template class ElementList<ToolList, Tool>;

ToolList::ToolList() = default;

ToolList::ToolList(const ListBaseImplementation<Tool>& implementation) : ElementList(implementation) {}

ToolList::ToolList(ListBaseImplementation<Tool>&& implementation) : ElementList(std::move(implementation)) {}

ToolList::~ToolList() = default;

Tool ToolList::GetLeftmost() const { return ChooseLeftmost(Elements()->elements); }

Tool ToolList::GetRightmost() const { return ChooseRightmost(Elements()->elements); }

Tool ToolList::GetFrontmost() const { return ChooseFrontmost(Elements()->elements); }

ToolList& ToolList::Append(const ToolList& other) {
  AppendFrom(other);
  return *this;
}

}  // namespace Vorn
