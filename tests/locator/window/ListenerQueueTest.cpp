// Frames emitted by the listener on another thread (as the client library's
// dispatcher does) reach the window's slots on the GUI thread, in emission
// order: per frame DataReceived first, then UpdateNoData or one UpdateData per
// pointable.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "locator/ScreenCalibListener.h"
#include "locator/ScreenCalibration.h"

namespace {

struct Seen {
  char signal;  // 'D' data received, 'U' a pointable, 'N' no pointables
  int shownCircles;
  int dataCounter;
  bool onGuiThread;
};

TEST(ScreenCalibListenerQueue, FramesFromAnotherThreadArriveInOrderOnTheGuiThread) {
  auto window = std::make_unique<ScreenCalibration>(0, LocateMode);
  window->ShowWindow();
  window->Start();
  window->DataReceivedSlot();
  window->FinishLocating({0, 0, 0, 100, 0, 0, 0, 100, 0});
  ScreenCalibListener* listener = window->Listener();
  ASSERT_EQ(window->DataCounter(), 1);

  // Connected after the window's own connections, so each of these runs right
  // after the window's slot for the same signal and sees its effect.
  std::vector<Seen> seen;
  QObject context;
  const auto record = [&](char signal) {
    seen.push_back({signal, window->ShownCircleCount(), window->DataCounter(),
                    QThread::currentThread() == QCoreApplication::instance()->thread()});
  };
  QObject::connect(listener, &ScreenCalibListener::DataReceived, &context,
                   [&] { record('D'); });
  QObject::connect(listener, &ScreenCalibListener::UpdateData, &context,
                   [&] { record('U'); });
  QObject::connect(listener, &ScreenCalibListener::UpdateNoData, &context,
                   [&] { record('N'); });

  std::mt19937 random(7);
  std::vector<int> pointables(1000);
  size_t expectedSignals = 0;
  for (int& n : pointables) {
    n = static_cast<int>(random() % 4);
    expectedSignals += 1 + (n == 0 ? 1 : n);
  }

  std::thread emitter([&] {
    double time = 0.0;
    for (int n : pointables) {
      time += 0.005;
      emit listener->DataReceived();
      if (n == 0) emit listener->UpdateNoData();
      for (int i = 0; i < n; ++i) {
        emit listener->UpdateData(time, i + 1, 50.0f, 50.0f, 10.0f, 0.0f, 0.0f,
                                  -1.0f, 0.0f, 0.0f, 0.0f);
      }
    }
  });
  QElapsedTimer clock;
  clock.start();
  while (seen.size() < expectedSignals && clock.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  emitter.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), expectedSignals) << "signals still missing after 60 s";

  size_t at = 0;
  int counter = 1;  // the frame that made the window ready
  for (size_t frame = 0; frame < pointables.size(); ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    counter = std::min(counter + 1, 20);
    ASSERT_EQ(seen[at].signal, 'D');
    EXPECT_EQ(seen[at].shownCircles, 0);
    EXPECT_EQ(seen[at].dataCounter, counter);
    EXPECT_TRUE(seen[at].onGuiThread);
    ++at;
    if (pointables[frame] == 0) {
      ASSERT_EQ(seen[at].signal, 'N');
      EXPECT_EQ(seen[at].dataCounter, 0);
      EXPECT_TRUE(seen[at].onGuiThread);
      counter = 0;
      ++at;
    }
    for (int i = 0; i < pointables[frame]; ++i, ++at) {
      ASSERT_EQ(seen[at].signal, 'U');
      EXPECT_EQ(seen[at].shownCircles, i + 1);
      EXPECT_TRUE(seen[at].onGuiThread);
    }
  }
}

}  // namespace
