/*
 * Answers from the cache while the id repeats and recomputes only when it changes.
 */
#include "client/link/FrontmostTracker.h"

bool FrontmostTracker::IsFrontmost(int32_t processId) {
  if (processId == m_lastProcessId) return m_cachedAnswer;
  m_lastProcessId = processId;
  m_cachedAnswer = processId == 0 || processId == m_ownProcessId;
  return m_cachedAnswer;
}
