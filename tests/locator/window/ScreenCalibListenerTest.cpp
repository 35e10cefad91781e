// The frame listener over a real controller: frames put into the history of
// the local link controller are read back through Vorn::Controller and turned
// into signals, on a thread of their own as the library's dispatcher would.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/ControllerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/internal/testing/MakeFrame.h"
#include "locator/ScreenCalibListener.h"
#include "locator/ScreenCalibration.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Tools::FrameMessageBuilder;

struct Signal {
  char kind;  // 'D' DataReceived, 'N' UpdateNoData, 'U' UpdateData
  double time = 0;
  int id = 0;
  float f[3] = {0, 0, 0};
  float d[3] = {0, 0, 0};
  float v[3] = {0, 0, 0};
  bool onGuiThread = false;
};

// What a listener emitted, recorded as it was emitted (direct connections:
// on the emitting thread). `onUpdate` runs inside each UpdateData.
class Recorder {
 public:
  explicit Recorder(ScreenCalibListener& listener) {
    QObject::connect(&listener, &ScreenCalibListener::DataReceived, &context_,
                     [this] { Add({'D'}); }, Qt::DirectConnection);
    QObject::connect(&listener, &ScreenCalibListener::UpdateNoData, &context_,
                     [this] { Add({'N'}); }, Qt::DirectConnection);
    QObject::connect(
        &listener, &ScreenCalibListener::UpdateData, &context_,
        [this](double time, int id, float fx, float fy, float fz, float dx, float dy,
               float dz, float vx, float vy, float vz) {
          Add({'U', time, id, {fx, fy, fz}, {dx, dy, dz}, {vx, vy, vz}});
          if (onUpdate) onUpdate();
        },
        Qt::DirectConnection);
  }

  std::string Kinds() const {
    std::string kinds;
    for (const Signal& s : seen) kinds += s.kind;
    return kinds;
  }

  std::vector<Signal> seen;
  std::function<void()> onUpdate;

 private:
  void Add(Signal s) {
    s.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    seen.push_back(s);
  }
  QObject context_;
};

class ScreenCalibListenerFrames : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<ScreenCalibration>(0, LocateMode);
    window_->ShowWindow();
    window_->Start();
    Peer().ClearHistory();
  }
  void TearDown() override { Peer().ClearHistory(); }

  Vorn::LinkControllerTestPeer Peer() const {
    auto* implementation =
        static_cast<Vorn::ControllerImplementation*>(window_->Controller()->GetImplementation());
    return Vorn::LinkControllerTestPeer(implementation->GetLinkController());
  }

  void Push(const FrameMessageBuilder& builder) {
    Peer().PushHistoryFront(Vorn::MakeFrame(builder.Build()));
  }

  // One frame callback on a thread other than the GUI thread.
  void OnFrameElsewhere(ScreenCalibListener& listener) {
    std::thread dispatcher([&] { listener.OnFrame(*window_->Controller()); });
    dispatcher.join();
  }

  std::unique_ptr<ScreenCalibration> window_;
};

TEST_F(ScreenCalibListenerFrames, AFrameWithoutPointablesGivesDataReceivedThenUpdateNoData) {
  ScreenCalibListener listener;
  Recorder recorder(listener);
  Push(FrameMessageBuilder(1, 1000).Hand(1, {0, 200, 0}));
  OnFrameElsewhere(listener);
  EXPECT_EQ(recorder.Kinds(), "DN");
}

TEST_F(ScreenCalibListenerFrames, PointablesComeInListOrderFingersBeforeToolsWithTheFrameTime) {
  ScreenCalibListener listener;
  Recorder recorder(listener);
  // Added tool first: the list still gives the fingers first.
  Push(FrameMessageBuilder(7, 1500000)
           .Tool(30, {1, 2, 3}, {0, 0, -1}, {10, 20, 30})
           .Hand(1, {0, 200, 0})
           .Finger(11, 1, {-40.5f, 210, 5}, {0.6f, 0, -0.8f}, {1, 0, 0})
           .Finger(12, 1, {-20, 220.25f, 6}, {0, 0.6f, -0.8f}));
  OnFrameElsewhere(listener);
  ASSERT_EQ(recorder.Kinds(), "DUUU");
  const std::vector<Signal>& s = recorder.seen;
  EXPECT_EQ(s[1].id, 11);
  EXPECT_EQ(s[2].id, 12);
  EXPECT_EQ(s[3].id, 30);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(s[i].time, 1.5) << "signal " << i;
  EXPECT_FLOAT_EQ(s[1].f[0], -40.5f);
  EXPECT_FLOAT_EQ(s[1].f[1], 210.0f);
  EXPECT_FLOAT_EQ(s[1].d[0], 0.6f);
  EXPECT_FLOAT_EQ(s[1].d[2], -0.8f);
  EXPECT_FLOAT_EQ(s[1].v[0], 1.0f);
  EXPECT_FLOAT_EQ(s[2].f[1], 220.25f);
  EXPECT_FLOAT_EQ(s[3].f[2], 3.0f);
  EXPECT_FLOAT_EQ(s[3].v[1], 20.0f);
  EXPECT_FLOAT_EQ(s[3].d[2], -1.0f);
}

TEST_F(ScreenCalibListenerFrames, EachPointableCarriesTheTimeOfItsOwnFrameWhenANewerOneArrives) {
  ScreenCalibListener listener;
  Recorder recorder(listener);
  Push(FrameMessageBuilder(1, 1500000)
           .Tool(1, {0, 100, 0}, {0, 0, -1})
           .Tool(2, {10, 100, 0}, {0, 0, -1})
           .Tool(3, {20, 100, 0}, {0, 0, -1}));
  // A newer frame enters the history while the first one's pointables are
  // being emitted.
  bool pushed = false;
  recorder.onUpdate = [&] {
    if (pushed) return;
    pushed = true;
    Push(FrameMessageBuilder(2, 9000000).Tool(4, {0, 0, 0}, {0, 0, -1}));
  };
  OnFrameElsewhere(listener);
  ASSERT_EQ(recorder.Kinds(), "DUUU");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(recorder.seen[i].id, i);
    EXPECT_EQ(recorder.seen[i].time, 1.5) << "pointable " << i << " paired with the newer frame's time";
  }
}

TEST_F(ScreenCalibListenerFrames, TheWindowGetsEverySignalOnTheGuiThreadInOrder) {
  ScreenCalibListener* listener = window_->Listener();
  ASSERT_NE(listener, nullptr);
  // Connected after the window's own connections, with the same (automatic)
  // type: each runs right after the window's slot for the same signal.
  std::vector<Signal> delivered;
  std::vector<int> circles;
  QObject context;
  const auto note = [&](char kind) {
    Signal s{kind};
    s.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    delivered.push_back(s);
    circles.push_back(window_->ShownCircleCount());
  };
  QObject::connect(listener, &ScreenCalibListener::DataReceived, &context, [&] { note('D'); });
  QObject::connect(listener, &ScreenCalibListener::UpdateNoData, &context, [&] { note('N'); });
  QObject::connect(listener, &ScreenCalibListener::UpdateData, &context, [&] { note('U'); });

  // A frame without pointables, then (the screen located meanwhile) a frame
  // of three: nothing reaches the window before the GUI thread runs its
  // events, then three circles.
  Push(FrameMessageBuilder(1, 1000).Hand(1, {0, 200, 0}));
  OnFrameElsewhere(*listener);
  EXPECT_EQ(window_->DataCounter(), 0) << "a slot ran on the emitting thread";
  window_->FinishLocating({-100, 0, 0, 200, 0, 0, 0, 150, 0});
  Push(FrameMessageBuilder(2, 2000)
           .Tool(1, {0, 50, 50}, {0, 0, -1})
           .Tool(2, {10, 50, 50}, {0, 0, -1})
           .Tool(3, {20, 50, 50}, {0, 0, -1}));
  OnFrameElsewhere(*listener);

  QElapsedTimer clock;
  clock.start();
  while (delivered.size() < 6 && clock.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  std::string kinds;
  for (const Signal& s : delivered) {
    kinds += s.kind;
    EXPECT_TRUE(s.onGuiThread);
  }
  ASSERT_EQ(kinds, "DNDUUU");
  EXPECT_EQ(circles, (std::vector<int>{0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(window_->State(), LocateComplete);
  EXPECT_EQ(window_->ShownCircleCount(), 3);
}

// Escape while queued frame signals are still on their way: ExitLocator
// removes the listener, deletes the controller and then the listener, and the
// process ends cleanly (no slot runs on a freed object; the sanitizer builds
// would report one).
TEST(ScreenCalibListenerExit, EscapeWithSignalsStillQueuedExitsCleanly) {
  EXPECT_EXIT(
      {
        auto window = std::make_unique<ScreenCalibration>(0, LocateMode);
        window->ShowWindow();
        window->Start();
        ScreenCalibListener* listener = window->Listener();
        std::thread emitter([listener] {
          for (int i = 0; i < 2000; ++i) {
            emit listener->DataReceived();
            emit listener->UpdateData(i * 0.01, 1, 0, 100, 50, 0, 0, -1, 0, 0, 0);
          }
        });
        emitter.join();
        // Some delivered, most still queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &escape);
        std::abort();  // not reached: Escape exits
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
