// What motion, screens, devices and the configuration cost their callers.
//
// - Probabilities/Uncached: a fresh frame each iteration against a full
//   60-frame history, six pairs walked (the listener's first call per frame);
//   items_per_second is computations per second.
// - Probabilities/Cached: the same frame asked again.
// - RotationAngle, Screen/IntersectRay, Device/BoundaryDistance: single calls.
// - Config/NineDoubles: SetDoubleList and GetDoubleList of a screen location
//   (once per save, on the GUI thread).
#include <cmath>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/Config.h"
#include "client/Device.h"
#include "client/Frame.h"
#include "client/Screen.h"
#include "client/internal/DeviceImplementation.h"
#include "client/internal/LinkController.h"
#include "client/internal/ScreenImplementation.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/internal/testing/MakeFrame.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Frame;

// Frame n at n * 5 ms, moving along x and turning slowly about y.
Frame MovingFrame(int64_t id) {
  Vorn::Tools::FrameMessageBuilder builder(id, id * 5000);
  builder.Motion(0.4 * static_cast<double>(id), 0.0, 0.0, 0.001 * static_cast<double>(id));
  const double a = 0.002 * static_cast<double>(id);
  Vorn::Message::MatrixD* m = builder.frame().mutable_rotation();
  m->mutable_column1()->set_x(std::cos(a));
  m->mutable_column1()->set_z(-std::sin(a));
  m->mutable_column3()->set_x(std::sin(a));
  m->mutable_column3()->set_z(std::cos(a));
  builder.Hand(1, Vorn::Tools::Xyz{0, 200, 0});
  Vorn::Message::Frame message = builder.Build();
  return Vorn::MakeFrame(std::move(message));
}

// Fills the local history with frames 1..60 (60 the newest).
void FullHistory() {
  Vorn::LinkControllerTestPeer peer(Vorn::LinkController::Local());
  peer.ClearHistory();
  for (int64_t id = 1; id <= 60; ++id) peer.PushHistoryFront(MovingFrame(id));
}

void BM_ProbabilitiesUncached(benchmark::State& state) {
  FullHistory();
  const Frame since = MovingFrame(40);
  // Fresh frames are made (and old ones freed) in batches outside the timing.
  std::vector<Frame> frames;
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == frames.size()) {
      state.PauseTiming();
      frames.clear();
      for (int i = 0; i < 1000; ++i) frames.push_back(MovingFrame(60));
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(frames[next++].GetTranslationProbability(since));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProbabilitiesUncached);

void BM_ProbabilitiesCached(benchmark::State& state) {
  FullHistory();
  const Frame since = MovingFrame(40);
  const Frame frame = MovingFrame(60);
  benchmark::DoNotOptimize(frame.GetTranslationProbability(since));
  for (auto _ : state) benchmark::DoNotOptimize(frame.GetRotationProbability(since));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProbabilitiesCached);

void BM_RotationAngle(benchmark::State& state) {
  const Frame frame = MovingFrame(60);
  const Frame since = MovingFrame(40);
  for (auto _ : state) benchmark::DoNotOptimize(frame.GetRotationAngle(since));
}
BENCHMARK(BM_RotationAngle);

void BM_ScreenIntersectRay(benchmark::State& state) {
  const Vorn::Screen screen(Vorn::ScreenImplementation(Vorn::Vector3(-200, 50, -200), Vorn::Vector3(400, 0, 0),
                                                       Vorn::Vector3(0, 250, 0), 0));
  const Vorn::Vector3 origin(10, 150, 100);
  const Vorn::Vector3 direction(0.1f, 0.05f, -1);
  for (auto _ : state) benchmark::DoNotOptimize(screen.IntersectRay(origin, direction, true, 1.0f));
}
BENCHMARK(BM_ScreenIntersectRay);

void BM_DeviceBoundaryDistance(benchmark::State& state) {
  Vorn::DeviceRecord record;
  record.viewAngleX = 2.0f;
  record.viewAngleZ = 2.0f;
  record.range = 500.0f;
  record.kind = 0;
  const Vorn::Device device{Vorn::DeviceImplementation(record)};
  const Vorn::Vector3 point(30, 200, -40);
  for (auto _ : state) benchmark::DoNotOptimize(device.BoundaryDistance(point));
}
BENCHMARK(BM_DeviceBoundaryDistance);

void BM_ConfigNineDoubles(benchmark::State& state) {
  Vorn::Config config;
  const std::vector<double> location = {-200, 50, -200, 400, 0, 0, 0, 250, 0};
  for (auto _ : state) {
    config.SetDoubleList("screen_calibration0", location);
    benchmark::DoNotOptimize(config.GetDoubleList("screen_calibration0"));
  }
}
BENCHMARK(BM_ConfigNineDoubles);

}  // namespace

BENCHMARK_MAIN();
