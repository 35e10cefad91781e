/*
 * Test doubles for the dispatch and thread tests. CountingItem is a queued call that bumps two
 * caller-owned counters, one when it runs and one when it is freed. TestThread is a CoreThread
 * whose MainLoop counts entries and exits and then either runs the base loop or throws. Its Post
 * ties each item to the thread's own counters, so tests can tell run items from discarded ones.
 */
#ifndef TESTS_RUNTIME_THREADS_TESTTHREAD_H
#define TESTS_RUNTIME_THREADS_TESTTHREAD_H

#include "runtime/CoreThread.h"
#include "runtime/DispatchQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace rt_test {

// A deferred call that counts its runs and destructions.
class CountingItem : public DispatchThunkBase {
 public:
  CountingItem(std::atomic<int>& runs, std::atomic<int>& destroyed, std::function<void()> body = {})
      : m_runs(runs), m_destroyed(destroyed), m_body(std::move(body)) {}
  ~CountingItem() override { ++m_destroyed; }
  void operator()() override {
    ++m_runs;
    if (m_body) m_body();
  }

 private:
  // These are references, so the counters must outlive every item that uses them.
  std::atomic<int>& m_runs;
  std::atomic<int>& m_destroyed;
  std::function<void()> m_body;
};

// A context thread whose main loop is the default (Idle) or one that throws.
class TestThread : public CoreThread {
 public:
  enum class Mode { Idle, ThrowStd, ThrowInt };

  explicit TestThread(Mode mode = Mode::Idle, const char* name = nullptr) : CoreThread(name), m_mode(mode) {}

  void MainLoop() override {
    ++entered;
    // The destructor of Leave raises `left` on a throw as well, so entered and left match after
    // any exit.
    struct Leave {
      std::atomic<int>& left;
      ~Leave() { ++left; }
    } leave{left};
    switch (m_mode) {
      case Mode::Idle:
        CoreThread::MainLoop();
        break;
      case Mode::ThrowStd:
        throw std::runtime_error("boom");
      case Mode::ThrowInt:
        throw 42;
    }
  }

  bool Post(std::function<void()> body) {
    return Enqueue(std::make_unique<CountingItem>(runs, destroyed, std::move(body)));
  }

  std::atomic<int> entered{0};
  std::atomic<int> left{0};
  std::atomic<int> runs{0};
  std::atomic<int> destroyed{0};

 private:
  Mode m_mode;
};

}  // namespace rt_test

#endif  // TESTS_RUNTIME_THREADS_TESTTHREAD_H
