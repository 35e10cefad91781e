#ifndef RUNTIME_OUTSTANDINGCOUNTTRACKER_H
#define RUNTIME_OUTSTANDINGCOUNTTRACKER_H

#include <memory>

class CoreContext;

// Lives while at least one launched thread of its context runs: each running
// thread holds a share, and the context keeps it only weakly. Destroying it
// notifies the context's tracker condition, then releases the context.
class OutstandingCountTracker {
 public:
  explicit OutstandingCountTracker(std::shared_ptr<CoreContext> context);
  OutstandingCountTracker(const OutstandingCountTracker&) = delete;
  OutstandingCountTracker& operator=(const OutstandingCountTracker&) = delete;
  ~OutstandingCountTracker();

 private:
  std::shared_ptr<CoreContext> m_context;
};

#endif  // RUNTIME_OUTSTANDINGCOUNTTRACKER_H
