// The window's frame path: frames of ten pointables queued from another thread
// (as the client library's dispatcher delivers them) while the window shows a
// located screen and its rotation timer runs. Prints the delay from emission
// to the window's slot, the largest backlog of queued frames and the rotation
// timer's rate. Runs on Qt's offscreen platform, which paints in memory.
//
//   locator_window_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "locator/LocatorApp.h"
#include "locator/ScreenCalibListener.h"
#include "locator/ScreenCalibration.h"

namespace {

using Clock = std::chrono::steady_clock;

double Now() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::unique_ptr<ScreenCalibration> LocatedWindow() {
  auto window = std::make_unique<ScreenCalibration>(0, LocateMode);
  window->ShowWindow();
  window->Start();
  window->DataReceivedSlot();
  window->FinishLocating({0, 0, 0, 100, 0, 0, 0, 100, 0});
  return window;
}

double Rotation(const ScreenCalibration& window) {
  // Pointer circle 0 sits after the status, instructions and picture items.
  return window.View()->scene()->items(Qt::AscendingOrder)[3]->rotation();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1,
                             static_cast<size_t>(p * (values.size() - 1) + 0.5));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[at];
}

// 200 frames a second of ten pointables each, for `seconds`.
void BM_QueuedFramesWhileComplete(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  const int framesPerSecond = 200;
  const int pointables = 10;
  for (auto _ : state) {
    auto window = LocatedWindow();
    ScreenCalibListener* listener = window->Listener();
    std::vector<double> delays;
    delays.reserve(static_cast<size_t>(seconds * framesPerSecond * pointables));
    std::atomic<long> emittedFrames{0};
    long handledFrames = 0;
    long largestBacklog = 0;
    QObject probe;
    // Connected after the window: runs right after the window's slot.
    QObject::connect(listener, &ScreenCalibListener::UpdateData, &probe,
                     [&](double sentAt) { delays.push_back(Now() - sentAt); });
    QObject::connect(listener, &ScreenCalibListener::DataReceived, &probe, [&] {
      ++handledFrames;
      largestBacklog = std::max(largestBacklog, emittedFrames.load() - handledFrames);
    });

    const double rotationBefore = Rotation(*window);
    const double start = Now();
    std::thread emitter([&] {
      const auto period = std::chrono::nanoseconds(1000000000 / framesPerSecond);
      auto next = Clock::now();
      const long frames = static_cast<long>(seconds * framesPerSecond);
      for (long f = 0; f < frames; ++f) {
        std::this_thread::sleep_until(next);
        next += period;
        emittedFrames.fetch_add(1);
        emit listener->DataReceived();
        for (int i = 0; i < pointables; ++i) {
          emit listener->UpdateData(Now(), i + 1, 10.0f * i, 50.0f, 20.0f, 0.0f,
                                    0.0f, -1.0f, 1.0f, 0.0f, 0.0f);
        }
      }
      // Queued behind the last frame.
      QMetaObject::invokeMethod(QCoreApplication::instance(), "quit",
                                Qt::QueuedConnection);
    });
    QApplication::exec();
    emitter.join();
    const double elapsed = Now() - start;
    const double ticks = (Rotation(*window) - rotationBefore) / 0.05;

    state.SetIterationTime(elapsed);
    state.counters["frames"] = static_cast<double>(handledFrames);
    state.counters["delay_p50_us"] = Percentile(delays, 0.50) * 1e6;
    state.counters["delay_p99_us"] = Percentile(delays, 0.99) * 1e6;
    state.counters["delay_max_us"] = Percentile(delays, 1.0) * 1e6;
    state.counters["backlog_max_frames"] = static_cast<double>(largestBacklog);
    state.counters["rotation_ticks_per_s"] = ticks / elapsed;
  }
}
BENCHMARK(BM_QueuedFramesWhileComplete)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The slots alone, on the GUI thread, without queuing or painting: one frame
// of ten pointables in the complete state.
void BM_FrameSlotsDirect(benchmark::State& state) {
  auto window = LocatedWindow();
  double time = 0;
  for (auto _ : state) {
    time += 0.005;
    window->DataReceivedSlot();
    for (int i = 0; i < 10; ++i) {
      window->UpdateFingerDataSlot(time, i + 1, 10.0f * i, 50.0f, 20.0f, 0.0f,
                                   0.0f, -1.0f, 1.0f, 0.0f, 0.0f);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameSlotsDirect);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterLocatorResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
