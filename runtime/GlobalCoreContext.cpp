#include "runtime/GlobalCoreContext.h"

GlobalCoreContext::GlobalCoreContext() : CoreContext(std::shared_ptr<CoreContext>()) {}

GlobalCoreContext::~GlobalCoreContext() = default;

std::shared_ptr<GlobalCoreContext> GlobalCoreContext::MakeRoot() {
  // Runs under the once-guard of Instance's static: it must not call Instance,
  // GetCurrent or MakeCurrent, which would wait for that guard.
  std::shared_ptr<GlobalCoreContext> root(new GlobalCoreContext());
  root->m_self = root;
  SetCurrentValue(root);
  return root;
}

std::shared_ptr<GlobalCoreContext> GlobalCoreContext::Instance() {
  // A function-local static is initialised exactly once, and every later read
  // is ordered after that initialisation, so a copy is never torn.
  static const std::shared_ptr<GlobalCoreContext> root = MakeRoot();
  return root;
}
