#ifndef CLIENT_INTERFACE_H
#define CLIENT_INTERFACE_H

#include <memory>

namespace Vorn {

// Base of every public handle type. A handle holds a share of the object that
// owns its implementation and a pointer to the implementation itself; copying
// a handle shares the implementation, it never copies it. For handles on
// records inside a frame (hands, pointables, gestures) the owner is the whole
// frame implementation, so such a handle keeps its frame alive; for every
// other handle the owner is the implementation itself.
//
// Handles are copy-only on purpose: a moved-from handle would have no record,
// and every accessor of every handle class reads through it.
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
  // The handle reads `implementation`, which `owner` keeps alive (the frame
  // implementation that embeds a hand, pointable or gesture record).
  Interface(Implementation* implementation, std::shared_ptr<Implementation> owner);
  // The handle adopts a record prepared by the caller (the frame handle builds
  // its own). `record` must not be null.
  explicit Interface(HandleRecord* record);

 private:
  HandleRecord* record_;
};

}  // namespace Vorn

#endif  // CLIENT_INTERFACE_H
