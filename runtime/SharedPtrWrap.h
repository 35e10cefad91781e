#ifndef RUNTIME_SHAREDPTRWRAP_H
#define RUNTIME_SHAREDPTRWRAP_H

#include "runtime/Object.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

class CoreContext;

// Type-erased holder of one object registered in a context. The context owns
// its holders, and through them one share of every registered object. A holder
// never changes after it is made, so its accessors need no lock.
class SharedPtrWrapBase {
 public:
  explicit SharedPtrWrapBase(std::weak_ptr<CoreContext> context) : m_context(std::move(context)) {}
  SharedPtrWrapBase(const SharedPtrWrapBase&) = delete;
  SharedPtrWrapBase& operator=(const SharedPtrWrapBase&) = delete;
  virtual ~SharedPtrWrapBase();

  // The type the object was registered as (the static type handed to Add).
  virtual const std::type_info& GetTypeInfo() const = 0;

  // The object's Object part, sharing ownership with the held pointer; empty
  // when the registered type does not derive from Object.
  virtual std::shared_ptr<Object> GetMostDerived() const;

  // The object as its dynamic (most-derived) type, type-erased: the address of
  // the complete object, sharing ownership with the held pointer. A lookup
  // whose key matched the object's dynamic type name converts it back.
  virtual std::shared_ptr<void> GetDynamic() const = 0;

 protected:
  std::weak_ptr<CoreContext> m_context;
};

template <class T, bool IsObject = std::is_base_of<Object, T>::value>
class SharedPtrWrap;

// The form for any T.
template <class T>
class SharedPtrWrap<T, false> : public SharedPtrWrapBase, public std::shared_ptr<T> {
 public:
  SharedPtrWrap(std::weak_ptr<CoreContext> context, const std::shared_ptr<T>& object)
      : SharedPtrWrapBase(std::move(context)), std::shared_ptr<T>(object) {}

  const std::type_info& GetTypeInfo() const override { return typeid(T); }

  std::shared_ptr<void> GetDynamic() const override {
    const std::shared_ptr<T>& held = *this;
    using Bare = std::remove_cv_t<T>;
    Bare* object = const_cast<Bare*>(held.get());
    if constexpr (std::is_polymorphic<T>::value) {
      return std::shared_ptr<void>(held, object ? dynamic_cast<void*>(object) : nullptr);
    } else {
      return std::shared_ptr<void>(held, object);
    }
  }
};

// The form for T derived from Object.
template <class T>
class SharedPtrWrap<T, true> : public SharedPtrWrap<T, false> {
 public:
  using SharedPtrWrap<T, false>::SharedPtrWrap;

  std::shared_ptr<Object> GetMostDerived() const override {
    const std::shared_ptr<T>& held = *this;
    if (!held) return std::shared_ptr<Object>();
    // Implicit conversion: Object may be a virtual base.
    Object* object = const_cast<std::remove_cv_t<T>*>(held.get());
    return std::shared_ptr<Object>(held, object);
  }
};

#endif  // RUNTIME_SHAREDPTRWRAP_H
