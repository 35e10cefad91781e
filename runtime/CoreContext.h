#ifndef RUNTIME_CORECONTEXT_H
#define RUNTIME_CORECONTEXT_H

#include "runtime/Autowirer.h"
#include "runtime/BoltBase.h"
#include "runtime/ContextMember.h"
#include "runtime/CoreThread.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class OutstandingCountTracker;

// A node of the context tree. Contexts are owned by shared pointers: a child
// holds its parent strongly and the parent its children weakly, so a context
// lives while anyone holds it or one of its descendants, and leaves its
// parent's child list when the last share goes (on whichever thread that is).
//
// Every thread has a current context (GetCurrent); slots and members bind to
// it when they are constructed. A thread that never set one uses the root.
//
// Threads owned by a context (CoreThread) are started and stopped by count:
// starting a context starts its ancestors first, and its threads run while the
// count is above zero.
//
// Locks, outer first (in addition to Autowirer's):
//   thread-list lock of a context -> thread-list lock of its parent -> ... ->
//   a thread's state lock -> its queue lock;
//   thread-list lock -> tracker lock.
// The children lock is a leaf: nothing is called and no context share is
// released while it is held.
class CoreContext : public Autowirer {
 public:
  ~CoreContext() override;

  // The calling thread's current context; the root when the thread has none
  // (the root is not stored as the thread's value then).
  static std::shared_ptr<CoreContext> GetCurrent();

  // Makes `context` current on the calling thread and returns the previous
  // current context (as GetCurrent gives it). A context that is being
  // destroyed, or a null one, is stored as empty, so the thread sees the root.
  static std::shared_ptr<CoreContext> MakeCurrent(const std::shared_ptr<CoreContext>& context);

  // Makes `saved` current in the same way and releases the caller's copy.
  // Pairs with MakeCurrent around work that must run in a given context.
  static void RestoreCurrent(std::shared_ptr<CoreContext>& saved);

  // A new child of this context. Any thread.
  std::shared_ptr<CoreContext> Create();

  // Create on the calling thread's current context.
  static std::shared_ptr<CoreContext> CreateFromCurrent();

  // Registers `object` (Autowirer::Insert), records it as a member when it is a
  // ContextMember, attaches it as a thread when it is a CoreThread (launching it
  // when the context runs) and files it as a bolt when it is a BoltBase. Throws
  // std::bad_typeid for an empty pointer, with nothing registered; an exception
  // from resolving deferred slots reaches the caller after the other steps.
  template <class T>
  void Add(const std::shared_ptr<T>& object);

  // Raises the start count; at the first start, starts the parent first and
  // launches every thread of this context. Any thread. Throws when a thread
  // cannot be launched (see CoreThread::Launch).
  void StartThreads();

  // Lowers the start count when it is above zero; when it reaches zero, sets
  // the stop flag, asks every thread of this context to stop and stops the
  // parent once. Any thread.
  void StopThreads();

  // Sets the stop flag, shuts down every live child, stops this context once,
  // asks every thread of this context to stop whatever the start count, and
  // waits until each of them has ended (a thread never launched is not waited
  // for). Interruptible. A thread whose main loop ignores a stop request keeps
  // it waiting. Do not call it from one of this context's threads.
  void ShutdownAndWait();

  // Appends `thread` to this context's threads and launches it when the context
  // runs. The thread must be owned by this context's registry (Add does both).
  void AttachThread(CoreThread* thread);

  // The tracker that lives while one of this context's threads runs.
  std::shared_ptr<OutstandingCountTracker> AcquireOutstandingTracker();

  // Files `bolt` under its context name.
  void AttachBolt(BoltBase* bolt);

  // Calls ContextCreated on every bolt of this context filed under `name`, with
  // `context` current on the calling thread (the previous one is restored),
  // then announces the same on every live child. Bolts are filed from one
  // thread, while the context is set up.
  void AnnounceNamedContext(const std::string& name, const std::shared_ptr<CoreContext>& context);

  // The member dump, then one line per thread: "Thread ", the thread object's
  // address, " " and its name or "(no name)".
  void DumpThreads(std::ostream& os) const;

 protected:
  explicit CoreContext(std::shared_ptr<CoreContext> parent);

  // Stores `context` as the thread's value without looking at the root.
  static void SetCurrentValue(std::shared_ptr<CoreContext> context);

 private:
  friend class CoreThread;
  friend class OutstandingCountTracker;

  std::vector<std::shared_ptr<CoreContext>> LiveChildren() const;

  mutable boost::mutex m_threadListLock;
  int32_t m_startCount = 0;                 // guarded by m_threadListLock
  std::atomic<bool> m_stopFlag{true};       // set while not started
  boost::condition_variable_any m_trackerCondition;  // an outstanding tracker died
  boost::condition_variable_any m_stopCondition;     // the start count fell to zero
  std::unordered_map<std::string, std::vector<BoltBase*>> m_bolts;
  boost::mutex m_trackerLock;
  std::weak_ptr<OutstandingCountTracker> m_tracker;  // guarded by m_trackerLock
  std::list<CoreThread*> m_threads;         // guarded by m_threadListLock; not owned
  mutable boost::mutex m_childrenLock;
  std::list<std::weak_ptr<CoreContext>> m_children;  // guarded by m_childrenLock
};

// Writes the thread dump.
std::ostream& operator<<(std::ostream& os, const CoreContext& context);

template <class T>
void CoreContext::Add(const std::shared_ptr<T>& object) {
  std::exception_ptr resolveFailure;
  InsertCollecting(object, resolveFailure);
  if constexpr (std::is_polymorphic<T>::value) {
    if (auto* member = dynamic_cast<ContextMember*>(object.get())) RecordMember(member);
    if (auto* thread = dynamic_cast<CoreThread*>(object.get())) AttachThread(thread);
    if (auto* bolt = dynamic_cast<BoltBase*>(object.get())) AttachBolt(bolt);
  }
  if (resolveFailure) std::rethrow_exception(resolveFailure);
}

#endif  // RUNTIME_CORECONTEXT_H
