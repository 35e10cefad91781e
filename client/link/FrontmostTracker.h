#ifndef CLIENT_LINK_FRONTMOSTTRACKER_H
#define CLIENT_LINK_FRONTMOSTTRACKER_H

#include <cstdint>

// Tells whether the process a frame event names as focused is this
// application. It knows only its own process: 0 (no focus information) and
// the own id count as frontmost, every other process as not. The answer for
// the last id asked is cached.
//
// Not synchronised: the receiver thread uses it under the history lock.
class FrontmostTracker {
 public:
  explicit FrontmostTracker(int32_t ownProcessId) : m_ownProcessId(ownProcessId) {}

  bool IsFrontmost(int32_t processId);

 private:
  int32_t m_ownProcessId;
  int32_t m_lastProcessId = 0;
  bool m_cachedAnswer = true;
};

#endif  // CLIENT_LINK_FRONTMOSTTRACKER_H
