#ifndef CLIENT_LISTITERATOR_H
#define CLIENT_LISTITERATOR_H

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Vorn {

// A position in an element list: the list handle it was made from and an
// index. Reading it gives GetAt(index), a copy of the element; stepping adds
// one to the index.
//
// The iterator points at the list handle, not into its elements: it must not
// outlive that handle. `for (auto p : frame.GetPointables())` is fine (the
// temporary lives for the whole loop); keeping `frame.GetPointables().begin()`
// in a variable is not.
template <class List>
class ListIterator {
 public:
  using value_type = typename List::ElementType;
  using reference = value_type;
  using pointer = void;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::input_iterator_tag;

  ListIterator(const List* list, int32_t index) : list_(list), index_(index) {}

  value_type operator*() const { return list_->GetAt(index_); }
  ListIterator& operator++() {
    ++index_;
    return *this;
  }
  ListIterator operator++(int) {
    ListIterator before = *this;
    ++index_;
    return before;
  }
  bool operator==(const ListIterator& other) const {
    return list_ == other.list_ && index_ == other.index_;
  }
  bool operator!=(const ListIterator& other) const { return !(*this == other); }

  int32_t GetIndex() const { return index_; }

 private:
  const List* list_;
  int32_t index_;
};

}  // namespace Vorn

#endif  // CLIENT_LISTITERATOR_H
