// What a received frame costs the client.
//   - ParseOnly: parsing the event envelope (and destroying it).
//   - ParseAndPopulate: the same parse, then moving the frame into a frame
//     implementation and building its records (and destroying both).
//     Population's cost is the difference of the two.
//   - PopulationCost: the two, interleaved in one loop and timed apart, so
//     that the difference is robust on a busy machine; the summary prints
//     its medians of parse and population for each scenario, with the ratio,
//     beside the difference of the two benchmarks above.
//   - ReceivePath: the receiver's whole work per frame on the client side:
//     each part deciphered in place and joined by the link channel into a
//     reused envelope, the frame moved into a frame implementation and
//     populated, and pushed into a full 60-frame ring, which drops the
//     oldest; the socket is replaced by parts in memory.
//   - ListenerRead: the locator listener's reads of the newest frame.
// Figures: time per frame, allocs/frame and bytes/frame (calls of the malloc
// family and the bytes they asked for, every thread). The summary also
// prints the memory a full 60-frame history holds, with and without images.
// With repetitions the summary uses the medians.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/circular_buffer.hpp>

#include "bench/support/AllocationCounter.h"
#include "bench/support/FigureReporter.h"
#include "bench/support/ReplayPartIO.h"
#include "client/Frame.h"
#include "client/FrameInternal.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/link/LinkChannel.h"
#include "client/link/LinkKeySettings.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"
#include "tools/tracking_standin/StandinCodec.h"

namespace {

using Vorn::Bench::AllocationTally;
using Vorn::Bench::ReadAllocations;
using Vorn::Tools::FrameEvent;
using Vorn::Tools::Scenario;

constexpr uint32_t kSwipeAndCircle = (1u << 1) | (1u << 4);

struct Shape {
  const char* name;
  int hands;
  int pointables;
  int gestures;
};
constexpr Shape kShapes[] = {
    {"empty", 0, 0, 0}, {"1 hand", 1, 1, 0}, {"2 hands, 10 pointables", 2, 10, 2}, {"4 hands, 20 pointables", 4, 20, 4}};

std::string Envelope(int hands, int pointables, int gestures, bool images) {
  Vorn::Message::Frame frame = Scenario(hands, pointables, gestures, 7);
  if (images) {
    Vorn::Tools::FrameMessageBuilder extra;
    extra.Images(640, 240);
    frame.mutable_images()->MergeFrom(extra.frame().images());
  }
  return FrameEvent(std::move(frame)).SerializeAsString();
}

std::string EnvelopeFor(const benchmark::State& state, bool images) {
  return Envelope(int(state.range(0)), int(state.range(1)), int(state.range(2)), images);
}

void Prepare() {
  Vorn::LinkControllerTestPeer(Vorn::LinkController::Local()).SetGestureMask(kSwipeAndCircle);
  benchmark::DoNotOptimize(Vorn::Frame());  // the invalid objects exist before timing
}

// What the receiver does with a received envelope's frame.
Vorn::Frame FrameFrom(Vorn::Message::Message& envelope) {
  auto implementation =
      std::make_shared<Vorn::FrameImplementation>(std::move(*envelope.mutable_event()->mutable_frame()));
  return Vorn::Frame(implementation.get());
}

void Finish(benchmark::State& state, const AllocationTally& before) {
  state.SetItemsProcessed(state.iterations());
  Vorn::Bench::ReportAllocationsPerIteration(state, before, "frame");
}

void ParseOnly(benchmark::State& state, bool images) {
  Prepare();
  const std::string bytes = EnvelopeFor(state, images);
  const AllocationTally before = ReadAllocations();
  for (auto _ : state) {
    Vorn::Message::Message envelope;
    envelope.ParseFromString(bytes);
    benchmark::DoNotOptimize(envelope.event().frame().id());
  }
  Finish(state, before);
}

void ParseAndPopulate(benchmark::State& state, bool images) {
  Prepare();
  const std::string bytes = EnvelopeFor(state, images);
  const AllocationTally before = ReadAllocations();
  for (auto _ : state) {
    Vorn::Message::Message envelope;
    envelope.ParseFromString(bytes);
    const Vorn::Frame frame = FrameFrom(envelope);
    benchmark::DoNotOptimize(frame.GetId());
  }
  Finish(state, before);
}

// Parse alone, then parse and populate, one after the other in each
// iteration, each timed on its own: a stall or a busy machine hits both
// alike, and the medians over all iterations of the parse and of the
// difference leave out the iterations that a preemption spoilt. The clock
// reads cost both stretches the same and drop out of the difference.
void PopulationCost(benchmark::State& state, bool images) {
  using Clock = std::chrono::steady_clock;
  Prepare();
  const std::string bytes = EnvelopeFor(state, images);
  constexpr std::size_t kMostSamples = 1 << 20;
  std::vector<float> parse;
  std::vector<float> population;
  parse.reserve(kMostSamples);
  population.reserve(kMostSamples);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    {
      Vorn::Message::Message envelope;
      envelope.ParseFromString(bytes);
      benchmark::DoNotOptimize(envelope.event().frame().id());
    }
    const Clock::time_point parsed = Clock::now();
    {
      Vorn::Message::Message envelope;
      envelope.ParseFromString(bytes);
      const Vorn::Frame frame = FrameFrom(envelope);
      benchmark::DoNotOptimize(frame.GetId());
    }
    const Clock::time_point populated = Clock::now();
    if (parse.size() < kMostSamples) {
      const float alone = std::chrono::duration<float, std::nano>(parsed - start).count();
      const float both = std::chrono::duration<float, std::nano>(populated - parsed).count();
      parse.push_back(alone);
      population.push_back(both - alone);
    }
  }
  auto median = [](std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return static_cast<double>(*middle);
  };
  const double parseNs = median(parse);
  const double populateNs = median(population);
  state.counters["parse_ns"] = parseNs;
  state.counters["populate_ns"] = populateNs;
  state.counters["ratio"] = parseNs > 0.0 ? populateNs / parseNs : 0.0;
}

void ReceivePath(benchmark::State& state, bool images) {
  Prepare();
  const LinkKeySettings& keys = LinkKeySettings::Process();
  BF_KEY schedule;
  DataUtil::MakeKeySchedule(keys.seed, schedule);
  Vorn::Bench::ReplayPartIO socket;
  socket.parts = Vorn::Tools::StandinCodec(keys).Split(EnvelopeFor(state, images));
  socket.decipher = &schedule;
  LinkChannel channel(&socket);
  Vorn::Message::Message envelope;
  boost::circular_buffer<Vorn::Frame> ring(Vorn::LinkController::kHistoryCapacity);
  // Full before timing: from here on every frame in drops one out.
  while (!ring.full()) {
    channel.Receive(envelope);
    ring.push_front(FrameFrom(envelope));
  }
  const AllocationTally before = ReadAllocations();
  for (auto _ : state) {
    if (!channel.Receive(envelope)) {
      state.SkipWithError("the frame event did not arrive whole");
      break;
    }
    ring.push_front(FrameFrom(envelope));
  }
  Finish(state, before);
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
  const AllocationTally before = ReadAllocations();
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
  Finish(state, before);
  peer.ClearHistory();
}

constexpr int kRepetitions = 5;

void Scenarios(benchmark::internal::Benchmark* b) {
  b->ArgNames({"hands", "pointables", "gestures"});
  for (const Shape& shape : kShapes) b->Args({shape.hands, shape.pointables, shape.gestures});
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

void WithImages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"hands", "pointables", "gestures"})->Args({2, 10, 2});
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(ParseOnly, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(PopulationCost, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(ParseAndPopulate, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(ParseOnly, two_640x240_images, true)->Apply(WithImages);
BENCHMARK_CAPTURE(PopulationCost, two_640x240_images, true)->Apply(WithImages);
BENCHMARK_CAPTURE(ParseAndPopulate, two_640x240_images, true)->Apply(WithImages);
BENCHMARK_CAPTURE(ReceivePath, plain, false)->Apply(Scenarios);
BENCHMARK_CAPTURE(ReceivePath, two_640x240_images, true)->Apply(WithImages);
BENCHMARK(ListenerRead);

std::string RowName(const char* benchmark, const char* variant, const Shape& shape) {
  return std::string(benchmark) + "/" + variant + "/hands:" + std::to_string(shape.hands) +
         "/pointables:" + std::to_string(shape.pointables) + "/gestures:" + std::to_string(shape.gestures) +
         "/repeats:" + std::to_string(kRepetitions);
}

void PrintPopulation(const Vorn::Bench::FigureReporter& reporter) {
  std::printf("\nPopulation against parse (ns per frame; allocations and bytes asked for per frame):\n");
  std::printf("%-34s %8s %9s %7s | %8s %10s %10s %7s | %7s %7s %8s %8s\n", "frame", "parse", "populate", "ratio",
              "parse", "parse+pop", "difference", "ratio", "allocs", "+allocs", "bytes", "+bytes");
  auto row = [&](const std::string& label, const Shape& shape, const char* variant) {
    const auto* cost = reporter.Find(RowName("PopulationCost", variant, shape));
    const auto* parse = reporter.Find(RowName("ParseOnly", variant, shape));
    const auto* both = reporter.Find(RowName("ParseAndPopulate", variant, shape));
    if (cost == nullptr || parse == nullptr || both == nullptr) return;
    const double difference = both->cpuNanoseconds - parse->cpuNanoseconds;
    std::printf("%-34s %8.0f %9.0f %6.2fx | %8.0f %10.0f %10.0f %6.2fx | %7.1f %7.1f %8.0f %8.0f\n", label.c_str(),
                cost->Counter("parse_ns"), cost->Counter("populate_ns"), cost->Counter("ratio"),
                parse->cpuNanoseconds, both->cpuNanoseconds, difference, difference / parse->cpuNanoseconds,
                parse->Counter("allocs/frame"), both->Counter("allocs/frame") - parse->Counter("allocs/frame"),
                parse->Counter("bytes/frame"), both->Counter("bytes/frame") - parse->Counter("bytes/frame"));
  };
  for (const Shape& shape : kShapes) row(shape.name, shape, "plain");
  row("2 hands, 10 pointables, 2 images", kShapes[2], "two_640x240_images");
  std::printf("(ratio = population / parse. Left: medians of the interleaved timing; right: the difference of "
              "the two benchmarks' CPU times.\n Goal: at most 0.5 for 2 hands and 10 pointables, at most 1 for one "
              "hand.)\n");
  std::printf("\nReceive path per frame (decipher, join, parse, populate, ring of 60):\n");
  std::printf("%-34s %9s %8s %9s\n", "frame", "ns", "allocs", "bytes");
  auto receive = [&](const std::string& label, const Shape& shape, const char* variant) {
    const auto* figures = reporter.Find(RowName("ReceivePath", variant, shape));
    if (figures == nullptr) return;
    std::printf("%-34s %9.0f %8.1f %9.0f\n", label.c_str(), figures->cpuNanoseconds,
                figures->Counter("allocs/frame"), figures->Counter("bytes/frame"));
  };
  for (const Shape& shape : kShapes) receive(shape.name, shape, "plain");
  receive("2 hands, 10 pointables, 2 images", kShapes[2], "two_640x240_images");
}

// Heap memory that a full history holds: 60 received frames kept alive, each
// parsed from its own envelope (the envelope freed), measured as the usable
// bytes and blocks allocated and not freed while the history fills.
void PrintHistoryMemory() {
  std::printf("\nMemory a full history of %zu frames holds (usable bytes of the blocks it keeps; the "
              "allocator adds about 8 bytes a block):\n",
              Vorn::LinkController::kHistoryCapacity);
  std::printf("%-52s %10s %8s %12s %10s\n", "frames (2 hands, 10 pointables, 2 gestures)", "wire B", "blocks",
              "bytes", "per frame");
  auto measure = [](const char* label, bool images, bool readImages) {
    const std::string bytes = Envelope(2, 10, 2, images);
    boost::circular_buffer<Vorn::Frame> history(Vorn::LinkController::kHistoryCapacity);
    const AllocationTally before = ReadAllocations();
    while (!history.full()) {
      Vorn::Message::Message envelope;
      envelope.ParseFromString(bytes);
      history.push_front(FrameFrom(envelope));
      if (readImages) {
        Vorn::FrameInternal internal(history.front());
        benchmark::DoNotOptimize(internal.GetImageBuffer(0));
        benchmark::DoNotOptimize(internal.GetImageBuffer(1));
      }
    }
    const AllocationTally held = ReadAllocations() - before;
    std::printf("%-52s %10zu %8lld %12lld %10lld\n", label, bytes.size(), held.liveBlocks, held.liveBytes,
                held.liveBytes / static_cast<long long>(history.size()));
  };
  Prepare();
  measure("without images", false, false);
  measure("with two 640x240 images", true, false);
  measure("with two 640x240 images, both image buffers read", true, true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Vorn::Bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPopulation(reporter);
  PrintHistoryMemory();
  benchmark::Shutdown();
  return 0;
}
