// What a received frame costs the client: parsing the event envelope alone,
// against parsing plus moving the frame into a frame implementation and
// building its records (the receiver thread's work per frame), and the
// listener's per-frame reads of the newest history frame.
//
// Figures: items_per_second is frames per second; allocs/frame counts calls
// of operator new per frame. Population's cost is the difference between
// ParseAndPopulate and ParseOnly of the same scenario.
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Tools::FrameEvent;
using Vorn::Tools::Scenario;

constexpr uint32_t kSwipeAndCircle = (1u << 1) | (1u << 4);

std::string Envelope(int hands, int pointables, int gestures, bool images) {
  Vorn::Message::Frame frame = Scenario(hands, pointables, gestures, 7);
  if (images) {
    Vorn::Tools::FrameMessageBuilder extra;
    extra.Images(640, 240);
    frame.mutable_images()->MergeFrom(extra.frame().images());
  }
  return FrameEvent(std::move(frame)).SerializeAsString();
}

void Prepare() {
  Vorn::LinkControllerTestPeer(Vorn::LinkController::Local()).SetGestureMask(kSwipeAndCircle);
  benchmark::DoNotOptimize(Vorn::Frame());  // the invalid objects exist before timing
}

void Report(benchmark::State& state, long long allocationsBefore) {
  state.SetItemsProcessed(state.iterations());
  const long long allocations = Vorn::Bench::AllocationCount() - allocationsBefore;
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void ParseOnly(benchmark::State& state, bool images) {
  Prepare();
  const std::string bytes = Envelope(int(state.range(0)), int(state.range(1)), int(state.range(2)), images);
  const long long before = Vorn::Bench::AllocationCount();
  for (auto _ : state) {
    Vorn::Message::Message envelope;
    envelope.ParseFromString(bytes);
    benchmark::DoNotOptimize(envelope.event().frame().id());
  }
  Report(state, before);
}

void ParseAndPopulate(benchmark::State& state, bool images) {
  Prepare();
  const std::string bytes = Envelope(int(state.range(0)), int(state.range(1)), int(state.range(2)), images);
  const long long before = Vorn::Bench::AllocationCount();
  for (auto _ : state) {
    Vorn::Message::Message envelope;
    envelope.ParseFromString(bytes);
    auto implementation =
        std::make_shared<Vorn::FrameImplementation>(std::move(*envelope.mutable_event()->mutable_frame()));
    const Vorn::Frame frame(implementation.get());
    benchmark::DoNotOptimize(frame.GetId());
  }
  Report(state, before);
}

// The locator's listener on each frame: frame 0's pointables, each one's
// position, direction and velocity, then frame 0's timestamp and id.
void ListenerRead(benchmark::State& state) {
  Prepare();
  Vorn::LinkController& controller = Vorn::LinkController::Local();
  Vorn::LinkControllerTestPeer peer(controller);
  peer.ClearHistory();
  auto implementation = std::make_shared<Vorn::FrameImplementation>(Scenario(2, 10, 2, 7));
  peer.PushHistoryFront(Vorn::Frame(implementation.get()));
  const long long before = Vorn::Bench::AllocationCount();
  for (auto _ : state) {
    const Vorn::PointableList pointables = controller.GetHistoryFrame(0).GetPointables();
    float sum = 0.0f;
    for (int32_t i = 0; i < pointables.GetCount(); ++i) {
      sum += pointables.GetAt(i).GetPosition().x;
      sum += pointables.GetAt(i).GetDirection().y;
      sum += pointables.GetAt(i).GetVelocity().z;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(controller.GetHistoryFrame(0).GetTimestamp());
    benchmark::DoNotOptimize(controller.GetHistoryFrame(0).GetId());
  }
  Report(state, before);
  peer.ClearHistory();
}

void Scenarios(benchmark::internal::Benchmark* b) {
  b->ArgNames({"hands", "pointables", "gestures"});
  b->Args({0, 0, 0})->Args({1, 1, 0})->Args({2, 10, 2})->Args({4, 20, 4});
}

BENCHMARK_CAPTURE(ParseOnly, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(ParseAndPopulate, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(ParseOnly, two_640x240_images, true)->Args({2, 10, 2})->ArgNames({"hands", "pointables", "gestures"});
BENCHMARK_CAPTURE(ParseAndPopulate, two_640x240_images, true)
    ->Args({2, 10, 2})
    ->ArgNames({"hands", "pointables", "gestures"});
BENCHMARK(ListenerRead);

}  // namespace

BENCHMARK_MAIN();
