/*
 * Manages the heap-allocated record each handle carries: the owner share and the implementation
 * pointer. Constructors fill a fresh record, copying duplicates the source's record, and
 * destruction deletes it, releasing the share.
 */
#include "client/Interface.h"

#include <utility>

namespace Vorn {

Interface::Implementation::~Implementation() = default;

Interface::Interface(std::shared_ptr<Implementation> implementation)
    : record_(new HandleRecord) {
  // The raw pointer must be read before the move empties the shared pointer.
  record_->implementation = implementation.get();
  record_->owner = std::move(implementation);
}

Interface::Interface(Implementation* implementation, std::shared_ptr<Implementation> owner)
    : record_(new HandleRecord) {
  record_->implementation = implementation;
  record_->owner = std::move(owner);
}

Interface::Interface(HandleRecord* record) : record_(record) {}

Interface::Interface(const Interface& other)
    : record_(new HandleRecord(*other.record_)) {}

Interface& Interface::operator=(const Interface& other) {
  // Copy the share first: the old owner is released only afterwards.
  std::shared_ptr<Implementation> owner = other.record_->owner;
  Implementation* implementation = other.record_->implementation;
  record_->owner.swap(owner);
  record_->implementation = implementation;
  return *this;
}

Interface::~Interface() { delete record_; }

}  // namespace Vorn
