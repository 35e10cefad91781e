#ifndef CLIENT_INTERFACE_H
#define CLIENT_INTERFACE_H

#include <memory>

namespace Vorn {

// Base of every public handle type. A handle holds a share of the object that
// owns its implementation and a pointer to the implementation itself; copying
// a handle shares the implementation, it never copies it.
//
// Threads: the owner share uses atomic counts, so copies of one handle may be
// made and destroyed on different threads at once. A single handle object is
// not synchronised: do not assign it on one thread while another reads it.
class Interface {
 public:
  // Polymorphic base of every implementation class.
  class Implementation {
   public:
    virtual ~Implementation();
  };

  // What a handle owns: the share that keeps the implementation alive, and the
  // implementation it reads (the owner itself, or an object embedded in it).
  struct HandleRecord {
    std::shared_ptr<Implementation> owner;
    Implementation* implementation = nullptr;
  };

  virtual ~Interface();

  Interface(const Interface& other);
  // Takes the source's share before releasing the old one, so assigning a
  // handle to itself or to a handle with the same owner changes no count.
  Interface& operator=(const Interface& other);

  // The implementation this handle reads; null only for a handle without a
  // record.
  Implementation* GetImplementation() const {
    return record_ != nullptr ? record_->implementation : nullptr;
  }

 protected:
  // The handle owns the given implementation (shared with its copies).
  explicit Interface(std::shared_ptr<Implementation> implementation);

 private:
  HandleRecord* record_;
};

}  // namespace Vorn

#endif  // CLIENT_INTERFACE_H
