#include "runtime/CoreContext.h"

#include "runtime/GlobalCoreContext.h"
#include "runtime/OutstandingCountTracker.h"

#include <boost/thread/lock_guard.hpp>

#include <ostream>
#include <sstream>

namespace {

// Each thread's current context; empty means the root. A thread_local rather
// than a thread-specific pointer: it needs no process-wide object that could be
// destroyed at exit under threads that still run.
thread_local std::shared_ptr<CoreContext> t_current;

// Makes a context current for a scope, restoring the previous one on the way
// out, also when the scope is left by an exception.
class CurrentContextScope {
 public:
  explicit CurrentContextScope(const std::shared_ptr<CoreContext>& context)
      : m_previous(CoreContext::MakeCurrent(context)) {}
  CurrentContextScope(const CurrentContextScope&) = delete;
  CurrentContextScope& operator=(const CurrentContextScope&) = delete;
  ~CurrentContextScope() { CoreContext::RestoreCurrent(m_previous); }

 private:
  std::shared_ptr<CoreContext> m_previous;
};

// Owner of a child context: when the last share goes, removes the child from
// its parent's list and deletes it. The parent is held weakly (a strong share
// would live as long as any weak pointer to the child) and locked for the
// removal; the child is deleted, and the parent share dropped, only after the
// parent's lock is released, because either may destroy the parent.
class ChildDeleter {
 public:
  ChildDeleter(std::weak_ptr<CoreContext> parent, std::list<std::weak_ptr<CoreContext>>::iterator entry,
               std::list<std::weak_ptr<CoreContext>>* children, boost::mutex* lock)
      : m_parent(std::move(parent)), m_entry(entry), m_children(children), m_lock(lock) {}

  void operator()(CoreContext* child) const {
    // The child holds its parent, so the parent is alive here.
    std::shared_ptr<CoreContext> parent = m_parent.lock();
    if (parent) {
      boost::lock_guard<boost::mutex> guard(*m_lock);
      m_children->erase(m_entry);
    }
    delete child;
  }

 private:
  std::weak_ptr<CoreContext> m_parent;
  std::list<std::weak_ptr<CoreContext>>::iterator m_entry;
  // Members of the parent, valid while the parent is.
  std::list<std::weak_ptr<CoreContext>>* m_children;
  boost::mutex* m_lock;
};

}  // namespace

CoreContext::CoreContext(std::shared_ptr<CoreContext> parent) : Autowirer(std::move(parent)) {}

CoreContext::~CoreContext() = default;

std::shared_ptr<CoreContext> CoreContext::GetCurrent() {
  if (t_current) return t_current;
  return GlobalCoreContext::Instance();
}

void CoreContext::SetCurrentValue(std::shared_ptr<CoreContext> context) { t_current = std::move(context); }

std::shared_ptr<CoreContext> CoreContext::MakeCurrent(const std::shared_ptr<CoreContext>& context) {
  std::shared_ptr<CoreContext> previous = GetCurrent();
  t_current = context ? context->m_self.lock() : std::shared_ptr<CoreContext>();
  return previous;
}

void CoreContext::RestoreCurrent(std::shared_ptr<CoreContext>& saved) {
  MakeCurrent(saved);
  saved.reset();
}

std::shared_ptr<CoreContext> CoreContext::Create() {
  std::shared_ptr<CoreContext> self = m_self.lock();
  if (!self) throw std::runtime_error("Attempted to autowire in a context that is tearing down");

  std::list<std::weak_ptr<CoreContext>>::iterator entry;
  {
    boost::lock_guard<boost::mutex> guard(m_childrenLock);
    entry = m_children.emplace(m_children.end());
  }
  CoreContext* child = nullptr;
  try {
    child = new CoreContext(self);
  } catch (...) {
    boost::lock_guard<boost::mutex> guard(m_childrenLock);
    m_children.erase(entry);
    throw;
  }
  // When the shared pointer cannot be made, the deleter runs on the child.
  std::shared_ptr<CoreContext> result(child, ChildDeleter(self, entry, &m_children, &m_childrenLock));
  result->m_self = result;
  {
    boost::lock_guard<boost::mutex> guard(m_childrenLock);
    *entry = result;
  }
  return result;
}

std::shared_ptr<CoreContext> CoreContext::CreateFromCurrent() { return GetCurrent()->Create(); }

std::vector<std::shared_ptr<CoreContext>> CoreContext::LiveChildren() const {
  std::vector<std::shared_ptr<CoreContext>> live;
  boost::lock_guard<boost::mutex> guard(m_childrenLock);
  for (const auto& child : m_children) {
    if (std::shared_ptr<CoreContext> locked = child.lock()) live.push_back(std::move(locked));
  }
  // The shares are released by the caller, with the lock no longer held: the
  // last one runs the child's deleter, which takes this lock.
  return live;
}

void CoreContext::StartThreads() {
  const std::shared_ptr<CoreContext> self = m_self.lock();
  {
    boost::lock_guard<boost::mutex> guard(m_threadListLock);
    if (m_startCount++ != 0) return;
  }
  // Ancestors start before their descendants; this lock is not held meanwhile.
  if (const std::shared_ptr<CoreContext>& parent = GetParent()) parent->StartThreads();
  m_stopFlag = false;
  boost::lock_guard<boost::mutex> guard(m_threadListLock);
  for (CoreThread* thread : m_threads) thread->Launch();
}

void CoreContext::StopThreads() {
  boost::lock_guard<boost::mutex> guard(m_threadListLock);
  if (m_startCount <= 0) return;
  if (--m_startCount != 0) return;
  m_stopFlag = true;
  m_stopCondition.notify_all();
  for (CoreThread* thread : m_threads) thread->RequestStop();
  // Child before parent: this lock stays held.
  if (const std::shared_ptr<CoreContext>& parent = GetParent()) parent->StopThreads();
}

void CoreContext::ShutdownAndWait() {
  const std::shared_ptr<CoreContext> self = m_self.lock();
  {
    boost::lock_guard<boost::mutex> guard(m_threadListLock);
    m_stopFlag = true;
  }
  for (const std::shared_ptr<CoreContext>& child : LiveChildren()) child->ShutdownAndWait();
  StopThreads();

  // A start count above one leaves the threads running after one StopThreads;
  // they are asked to stop here whatever the count.
  std::vector<CoreThread*> threads;
  {
    boost::lock_guard<boost::mutex> guard(m_threadListLock);
    threads.assign(m_threads.begin(), m_threads.end());
    for (CoreThread* thread : threads) thread->RequestStop();
  }
  for (CoreThread* thread : threads) thread->WaitUntilEnded();
}

void CoreContext::AttachThread(CoreThread* thread) {
  boost::lock_guard<boost::mutex> guard(m_threadListLock);
  m_threads.push_back(thread);
  if (!m_stopFlag) thread->Launch();
}

std::shared_ptr<OutstandingCountTracker> CoreContext::AcquireOutstandingTracker() {
  boost::lock_guard<boost::mutex> guard(m_trackerLock);
  if (std::shared_ptr<OutstandingCountTracker> tracker = m_tracker.lock()) return tracker;
  auto tracker = std::make_shared<OutstandingCountTracker>(m_self.lock());
  m_tracker = tracker;
  return tracker;
}

void CoreContext::AttachBolt(BoltBase* bolt) { m_bolts[bolt->GetContextName()].push_back(bolt); }

void CoreContext::AnnounceNamedContext(const std::string& name, const std::shared_ptr<CoreContext>& context) {
  auto it = m_bolts.find(name);
  if (it != m_bolts.end()) {
    CurrentContextScope scope(context);
    for (BoltBase* bolt : it->second) bolt->ContextCreated();
  }
  for (const std::shared_ptr<CoreContext>& child : LiveChildren()) child->AnnounceNamedContext(name, context);
}

void CoreContext::DumpThreads(std::ostream& os) const {
  DumpMembers(os);
  std::ostringstream text;
  text.imbue(std::locale::classic());
  {
    boost::lock_guard<boost::mutex> guard(m_threadListLock);
    for (const CoreThread* thread : m_threads) {
      const char* name = thread->GetName();
      text << "Thread " << static_cast<const void*>(thread) << " " << (name ? name : "(no name)") << '\n';
    }
  }
  os << text.str();
}

std::ostream& operator<<(std::ostream& os, const CoreContext& context) {
  context.DumpThreads(os);
  return os;
}
