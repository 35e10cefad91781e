/*
 * Default for holders of types not derived from Object: an empty pointer.
 */
#include "runtime/SharedPtrWrap.h"

SharedPtrWrapBase::~SharedPtrWrapBase() = default;

std::shared_ptr<Object> SharedPtrWrapBase::GetMostDerived() const { return std::shared_ptr<Object>(); }
