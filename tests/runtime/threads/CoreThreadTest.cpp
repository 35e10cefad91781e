// Context threads: launching, counted start and stop, stop requests, shutdown,
// and exceptions that escape a main loop.
#include "runtime/Autowired.h"
#include "runtime/ExceptionFilter.h"
#include "runtime/GlobalCoreContext.h"
#include "tests/runtime/support/RuntimeTestSupport.h"
#include "tests/runtime/threads/TestThread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC reports a sanitizer through these two macros and clang through __has_feature below. Either
// way, FailedLaunchIsNotReportedAsSuccess then skips itself, since it needs an address-space
// limit.
#define VORN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VORN_TEST_SANITIZED 1
#endif
#endif

namespace {

using rt_test::CerrCapture;
using rt_test::Expires;
using rt_test::MustReturn;
using rt_test::ScopedCurrent;
using rt_test::TestThread;
using rt_test::WaitUntil;
using Mode = TestThread::Mode;

// The thread is built while `context` is current and is then added to it. The scope restores the
// caller's context when this returns. Adding to a context that has not started does not launch the
// thread, and adding to a running one does, as LaunchFollowsTheContextsRunState checks.
std::shared_ptr<TestThread> AddThread(const std::shared_ptr<CoreContext>& context, Mode mode = Mode::Idle,
                                      const char* name = nullptr) {
  ScopedCurrent current(context);
  auto thread = std::make_shared<TestThread>(mode, name);
  context->Add(thread);
  return thread;
}

// A short wait for something that must not happen.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Shuts the context down, drops the caller's shares and waits until the
// context has died (its threads release it when they end).
void ShutDownAndRelease(std::shared_ptr<CoreContext>& context, std::vector<std::shared_ptr<TestThread>>& threads) {
  // A hang here exits the process through MustReturn instead of blocking the whole run. Afterwards
  // each thread must have left its main loop as often as it entered it, which is 0 and 0 for one
  // that was never launched.
  MustReturn("ShutdownAndWait", [&] { context->ShutdownAndWait(); });
  for (const auto& thread : threads) {
    EXPECT_EQ(thread->entered, thread->left) << "a main loop still runs after ShutdownAndWait";
    EXPECT_FALSE(thread->IsActive());
  }
  // The weak pointer is taken before the last strong share is dropped, so that expiry can be seen.
  // Clearing `threads` drops the test's thread objects too, and Expires then polls for up to 20 s.
  std::weak_ptr<CoreContext> weak = context;
  context.reset();
  threads.clear();
  EXPECT_TRUE(Expires(weak)) << "the context was still held 20 s after its threads ended";
}

TEST(CoreThread, LaunchFollowsTheContextsRunState) {
  auto context = GlobalCoreContext::Instance()->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
  // Thirty milliseconds cannot prove that no launch happened. It only gives a wrong launch the
  // time to show up in `entered`.
  Settle();
  EXPECT_EQ(threads[0]->entered, 0) << "launched by attaching to a context that was not started";

  context->StartThreads();
  ASSERT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); }));

  threads.push_back(AddThread(context));
  ASSERT_TRUE(WaitUntil([&] { return threads[1]->IsActive(); })) << "not launched by attaching to a running context";

  // Queued calls run on the thread, with its context current.
  std::promise<std::shared_ptr<CoreContext>> seen;
  // The promise is fulfilled on the context thread, so the future carries the context that was
  // current while the queued call ran.
  ASSERT_TRUE(threads[1]->Post([&] { seen.set_value(CoreContext::GetCurrent()); }));
  auto future = seen.get_future();
  ASSERT_EQ(future.wait_for(rt_test::kDeadline), std::future_status::ready);
  EXPECT_EQ(future.get(), context);

  // The start count falls from 1 to 0, which ends both main loops.
  context->StopThreads();
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->left == 1 && threads[1]->left == 1; }));
  ShutDownAndRelease(context, threads);
}

TEST(CoreThread, StartingAChildStartsItsParentAndStoppingItStopsTheParent) {
  auto parent = GlobalCoreContext::Instance()->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(parent)};
  auto child = parent->Create();
  threads.push_back(AddThread(child));

  // Starting the child must also start the parent, so both threads become active.
  child->StartThreads();
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->IsActive() && threads[1]->IsActive(); }));

  child->StopThreads();
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->left == 1 && threads[1]->left == 1; }));
  // Only the parent is passed on, but the child's thread stays in `threads`. Its entered and left
  // counts are therefore checked after the parent's ShutdownAndWait, which has to reach the child.
  child.reset();
  ShutDownAndRelease(parent, threads);
}

TEST(CoreThread, TwoStartsNeedTwoStops) {
  auto context = GlobalCoreContext::Instance()->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
  // Two starts make a start count of 2. The first stop only brings it down to 1, so the thread
  // keeps running.
  context->StartThreads();
  context->StartThreads();
  ASSERT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); }));

  context->StopThreads();
  Settle();
  EXPECT_TRUE(threads[0]->IsActive()) << "stopped while the start count was still 1";
  EXPECT_EQ(threads[0]->left, 0);

  context->StopThreads();
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->left == 1; }));
  ShutDownAndRelease(context, threads);
}

TEST(CoreThread, StopRequestEndsAnIdleThreadSilently) {
  CerrCapture err;
  auto context = GlobalCoreContext::Instance()->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
  context->StartThreads();
  ASSERT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); }));
  // An empty body still makes a CountingItem, which just skips the call. The item is pending when
  // the stop request arrives.
  threads[0]->Post({});
  threads[0]->RequestStop();
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->left == 1; }));
  // After a stop request the queue is aborted, so a further Post is refused and returns false.
  EXPECT_FALSE(threads[0]->Post({})) << "an aborted queue took an item";
  ShutDownAndRelease(context, threads);
  // A requested stop must print nothing to std::cerr.
  EXPECT_EQ(err.Text(), "");
}

TEST(CoreThread, ShutdownAndWaitReturnsInEveryState) {
  struct Case {
    const char* state;
    std::function<void(CoreContext& context, TestThread& thread)> prepare;
  };
  // Each case leaves a single thread in a different state before ShutDownAndRelease runs.
  const Case cases[] = {
      {"running",
       [](CoreContext& c, TestThread& t) {
         c.StartThreads();
         ASSERT_TRUE(WaitUntil([&] { return t.IsActive(); }));
       }},
      {"never launched", [](CoreContext&, TestThread&) {}},
      {"started twice",
       [](CoreContext& c, TestThread& t) {
         c.StartThreads();
         c.StartThreads();
         ASSERT_TRUE(WaitUntil([&] { return t.IsActive(); }));
       }},
      {"stopped and started again",
       [](CoreContext& c, TestThread& t) {
         c.StartThreads();
         ASSERT_TRUE(WaitUntil([&] { return t.IsActive(); }));
         c.StopThreads();
         ASSERT_TRUE(WaitUntil([&] { return t.left == 1; }));
         // No wait follows this restart, so ShutdownAndWait may meet the thread while its relaunch
         // is still under way.
         c.StartThreads();
       }},
      {"launched by hand, context never started",
       [](CoreContext&, TestThread& t) {
         // The context is never started, so the launched thread waits and never enters its main
         // loop. In that state entered and left must stay at 0 and 0.
         EXPECT_TRUE(t.Launch());
         Settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    auto context = GlobalCoreContext::Instance()->Create();
    std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
    c.prepare(*context, *threads[0]);
    ShutDownAndRelease(context, threads);
  }
}

TEST(CoreThread, ShutdownAndWaitCoversNestedChildren) {
  auto top = GlobalCoreContext::Instance()->Create();
  auto mid = top->Create();
  auto leaf = mid->Create();
  auto idleSibling = top->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(top), AddThread(mid), AddThread(leaf),
                                                   AddThread(idleSibling)};
  // Starting the leaf starts mid and top as well, but not idleSibling, whose thread stays
  // unlaunched.
  leaf->StartThreads();
  ASSERT_TRUE(WaitUntil([&] { return threads[0]->IsActive() && threads[1]->IsActive() && threads[2]->IsActive(); }));
  EXPECT_EQ(threads[3]->entered, 0);
  // The test drops its own shares of the children. The ShutdownAndWait on top must still cover all
  // four threads, the never-launched sibling included.
  mid.reset();
  leaf.reset();
  idleSibling.reset();
  ShutDownAndRelease(top, threads);
}

TEST(CoreThread, ThreadLaunchedBeforeTheStartWaitsForItOrForAStop) {
  // Launched by hand while the context is stopped: it waits to start.
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "stop requested" : "context started");
    auto context = GlobalCoreContext::Instance()->Create();
    std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
    ASSERT_TRUE(threads[0]->Launch());
    Settle();
    EXPECT_EQ(threads[0]->entered, 0);
    if (stopFirst) {
      // The thread is waiting for a start when the stop request arrives, so it must end without
      // ever entering MainLoop. Only the context's expiry is checked in this branch.
      threads[0]->RequestStop();
      std::weak_ptr<CoreContext> weak = context;
      context.reset();
      EXPECT_TRUE(Expires(weak)) << "a thread waiting to start did not end on a stop request";
      EXPECT_EQ(threads[0]->entered, 0);
    } else {
      context->StartThreads();
      EXPECT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); })) << "a waiting thread missed the start";
      ShutDownAndRelease(context, threads);
    }
  }
}

// Filter counts each offer. When `handles` is false it throws, and the cases below expect that
// throw to count as letting the exception pass. A filter that returns counts as having handled it,
// and nothing is printed.
class TestFilter : public ExceptionFilter {
 public:
  explicit TestFilter(bool handles) : m_handles(handles) {}
  void Filter(const std::function<void()>&) override {
    ++offered;
    if (!m_handles) throw std::logic_error("not mine");
  }
  void FilterFiring(const std::function<void()>&, EventManagerBase*, EventReceiver*) override {}
  std::atomic<int> offered{0};

 private:
  bool m_handles;
};
class HandlingFilter : public TestFilter {
 public:
  HandlingFilter() : TestFilter(true) {}
};
class PassingFilter : public TestFilter {
 public:
  PassingFilter() : TestFilter(false) {}
};
// The second passing filter has a type of its own, so the two filters are distinct types in the
// context.
class OtherPassingFilter : public TestFilter {
 public:
  OtherPassingFilter() : TestFilter(false) {}
};

TEST(CoreThread, EscapingExceptionIsFilteredOrPrintedAndLowersTheStartCount) {
  struct Case {
    const char* what;
    Mode mode;
    std::function<void(CoreContext&)> addFilters;
    std::string printed;
  };
  // An escaping std::exception is printed as its what() plus a newline, while an int escapes
  // without printing anything. Output appears only when no filter handles the exception.
  const Case cases[] = {
      {"std::exception, no filter", Mode::ThrowStd, [](CoreContext&) {}, "boom\n"},
      {"int, no filter", Mode::ThrowInt, [](CoreContext&) {}, ""},
      {"one filter handles, another lets it pass", Mode::ThrowStd,
       [](CoreContext& c) {
         c.Add(std::make_shared<PassingFilter>());
         c.Add(std::make_shared<HandlingFilter>());
       },
       ""},
      {"every filter lets it pass", Mode::ThrowStd,
       [](CoreContext& c) {
         c.Add(std::make_shared<PassingFilter>());
         c.Add(std::make_shared<OtherPassingFilter>());
       },
       "boom\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CerrCapture err;
    auto context = GlobalCoreContext::Instance()->Create();
    c.addFilters(*context);
    std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};
    context->StartThreads();
    ASSERT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); }));
    // This thread is attached to a context that is already running, so it launches and throws at
    // once.
    threads.push_back(AddThread(context, c.mode));
    // The failing thread lowers the start count from 1 to 0, which stops the
    // idle companion.
    EXPECT_TRUE(WaitUntil([&] { return threads[0]->left == 1 && threads[1]->left == 1; }))
        << "the start count was not lowered";
    ShutDownAndRelease(context, threads);
    EXPECT_EQ(err.Text(), c.printed);
  }
}

TEST(CoreThread, FailedLaunchIsNotReportedAsSuccess) {
#ifdef VORN_TEST_SANITIZED
  GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer's shadow memory";
#else
  auto context = GlobalCoreContext::Instance()->Create();
  std::vector<std::shared_ptr<TestThread>> threads{AddThread(context)};

  // Leave no room for a new thread's stack, so that creating it fails.
  long pages = 0;
  // The first field of statm is the process's total size in pages. For example, 50000 pages of
  // 4096 bytes plus 1 MiB gives a limit of about 206 MB, which leaves too little room for a new
  // thread's stack.
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  bool threw = false;
  try {
    threads[0]->Launch();
  } catch (const std::exception&) {
    threw = true;
  }
  // The limit is restored before any later step, so that the rest of the test and the process are
  // not starved.
  setrlimit(RLIMIT_AS, &saved);
  // If the launch did not throw, the failure path was never reached, so the test skips itself.
  if (!threw) GTEST_SKIP() << "the thread was created within the limit (a reused stack)";

  // A later start launches it for real.
  context->StartThreads();
  // The five-second wait must see the thread active. That fails if the failed launch was recorded
  // as a success and StartThreads then skipped it.
  EXPECT_TRUE(WaitUntil([&] { return threads[0]->IsActive(); }, std::chrono::seconds(5)))
      << "the thread was taken as launched after its launch failed";
  ShutDownAndRelease(context, threads);
#endif
}

TEST(CoreThread, StartStopAndShutdownCyclesUnderContention) {
  for (int cycle = 0; cycle < 100; ++cycle) {
    auto context = GlobalCoreContext::Instance()->Create();
    std::vector<std::shared_ptr<TestThread>> threads{AddThread(context), AddThread(context)};
    std::vector<std::thread> helpers;
    // Two starts run concurrently with three attachments, so attachments race with the change from
    // stopped to running.
    for (int i = 0; i < 2; ++i) helpers.emplace_back([&] { context->StartThreads(); });
    std::vector<std::shared_ptr<TestThread>> attached(3);
    for (int i = 0; i < 3; ++i) helpers.emplace_back([&, i] { attached[i] = AddThread(context); });
    for (auto& h : helpers) h.join();
    threads.insert(threads.end(), attached.begin(), attached.end());
    for (auto& t : threads) t->Post({});
    // The thread stopped by request rotates with the cycle. Odd cycles also stop the context once,
    // which still leaves a start count of 1, so ShutdownAndWait meets both states.
    threads[cycle % threads.size()]->RequestStop();
    if (cycle % 2) context->StopThreads();
    ShutDownAndRelease(context, threads);
  }
}

}  // namespace
