/*
 * Binds a member to the constructing thread's current context; both hooks do nothing unless
 * overridden.
 */
#include "runtime/ContextMember.h"

#include "runtime/CoreContext.h"

ContextMember::ContextMember(const char* name) : m_name(name), m_context(CoreContext::GetCurrent()) {}

ContextMember::~ContextMember() = default;

void ContextMember::SpareHook() {}

void ContextMember::NotifyContextTeardown() {}
