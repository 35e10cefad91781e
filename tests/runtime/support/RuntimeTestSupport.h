#ifndef TESTS_RUNTIME_SUPPORT_RUNTIMETESTSUPPORT_H
#define TESTS_RUNTIME_SUPPORT_RUNTIMETESTSUPPORT_H

// Shared fixtures of the runtime tests: member types, a current-context scope,
// waiting with a deadline, and capture of the standard error stream.

#include "runtime/ContextMember.h"
#include "runtime/CoreContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace rt_test {

struct Base : ContextMember {
  Base() { ++constructed; }
  static inline std::atomic<int> constructed{0};
};
struct Derived : Base {};
struct Other : ContextMember {};

// Makes a context current for a scope.
class ScopedCurrent {
 public:
  explicit ScopedCurrent(const std::shared_ptr<CoreContext>& context) : m_previous(CoreContext::MakeCurrent(context)) {}
  ScopedCurrent(const ScopedCurrent&) = delete;
  ScopedCurrent& operator=(const ScopedCurrent&) = delete;
  ~ScopedCurrent() { CoreContext::RestoreCurrent(m_previous); }

 private:
  std::shared_ptr<CoreContext> m_previous;
};

constexpr std::chrono::seconds kDeadline{20};

// Polls `condition` until it holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs `work` on a helper thread and waits for it. A call that does not return
// within the deadline is a hang: the test reports it and the process ends at
// once, since the hung call cannot be cancelled.
inline void MustReturn(const char* what, std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kDeadline) != std::future_status::ready) {
    std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what, static_cast<long long>(kDeadline.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

// Waits until nobody holds `context` any more (context threads release it
// after their body has ended).
inline bool Expires(const std::weak_ptr<CoreContext>& context) {
  return WaitUntil([&] { return context.expired(); });
}

// Redirects std::cerr into a string for its lifetime.
class CerrCapture {
 public:
  CerrCapture() : m_saved(std::cerr.rdbuf(m_buffer.rdbuf())) {}
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;
  ~CerrCapture() { std::cerr.rdbuf(m_saved); }
  std::string Text() const { return m_buffer.str(); }

 private:
  std::ostringstream m_buffer;
  std::streambuf* m_saved;
};

}  // namespace rt_test

#endif  // TESTS_RUNTIME_SUPPORT_RUNTIMETESTSUPPORT_H
