// Cost of one received frame event: parse the envelope from its bytes, move
// the frame into a frame object of its own (swap, no copy), destroy both.
// Shown next to a plain copy of the same bytes, into a ready buffer (memcpy)
// and into a freshly allocated one. Figures per event: time,
// throughput (bytes/s), and heap allocations with the bytes they asked for
// (the malloc family, every thread).
//
// Large image frames are slow at first while the allocator adapts its mmap
// and trim thresholds, so their first 2,000 events are measured apart from
// the steady state.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "DataStructures/Vorn.pb.h"
#include "bench/support/AllocationCounter.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

namespace wire = ::Vorn::Message;
using Vorn::Tools::FrameMessageBuilder;

// 2 hands, 10 pointables, 4 gestures.
const std::string& SmallEvent() {
  static const std::string bytes = Vorn::Tools::FrameEvent(Vorn::Tools::Scenario(2, 10, 4, 1), 42).SerializeAsString();
  return bytes;
}

// The same frame with one pair (or both pairs) of 640 x 240 images.
std::string ImageEvent(bool bothPairs) {
  FrameMessageBuilder b;
  b.frame() = Vorn::Tools::Scenario(2, 10, 4, 1);
  b.Images(640, 240);
  if (bothPairs) b.SecondImages(640, 240);
  return Vorn::Tools::FrameEvent(b.Build(), 42).SerializeAsString();
}
const std::string& TwoImageEvent() {
  static const std::string bytes = ImageEvent(false);
  return bytes;
}
const std::string& FourImageEvent() {
  static const std::string bytes = ImageEvent(true);
  return bytes;
}

void ReceiveFrameEvent(benchmark::State& state, const std::string& bytes) {
  const Vorn::Bench::AllocationTally before = Vorn::Bench::ReadAllocations();
  for (auto _ : state) {
    auto envelope = std::make_unique<wire::Message>();
    if (!envelope->ParseFromString(bytes)) {
      state.SkipWithError("frame event does not parse");
      break;
    }
    auto frame = std::make_unique<wire::Frame>();
    frame->Swap(envelope->mutable_event()->mutable_frame());
    benchmark::DoNotOptimize(frame->pointables_size());
    envelope.reset();
    frame.reset();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["event_bytes"] = static_cast<double>(bytes.size());
  Vorn::Bench::ReportAllocationsPerIteration(state, before, "event");
}

void CopyBytes(benchmark::State& state, const std::string& bytes) {
  std::vector<char> target(bytes.size());
  for (auto _ : state) {
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["event_bytes"] = static_cast<double>(bytes.size());
}

// The copy into a fresh buffer, allocated and freed per event as the parse's
// own buffers are.
void CopyBytesToNewBuffer(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["event_bytes"] = static_cast<double>(bytes.size());
}

void BM_FirstEvents_TwoImages(benchmark::State& s) { ReceiveFrameEvent(s, TwoImageEvent()); }
void BM_FirstEvents_FourImages(benchmark::State& s) { ReceiveFrameEvent(s, FourImageEvent()); }
void BM_Receive_Small(benchmark::State& s) { ReceiveFrameEvent(s, SmallEvent()); }
void BM_Memcpy_Small(benchmark::State& s) { CopyBytes(s, SmallEvent()); }
void BM_NewCopy_Small(benchmark::State& s) { CopyBytesToNewBuffer(s, SmallEvent()); }
void BM_Receive_TwoImages(benchmark::State& s) { ReceiveFrameEvent(s, TwoImageEvent()); }
void BM_NewCopy_TwoImages(benchmark::State& s) { CopyBytesToNewBuffer(s, TwoImageEvent()); }
void BM_Memcpy_TwoImages(benchmark::State& s) { CopyBytes(s, TwoImageEvent()); }
void BM_Receive_FourImages(benchmark::State& s) { ReceiveFrameEvent(s, FourImageEvent()); }
void BM_NewCopy_FourImages(benchmark::State& s) { CopyBytesToNewBuffer(s, FourImageEvent()); }
void BM_Memcpy_FourImages(benchmark::State& s) { CopyBytes(s, FourImageEvent()); }

// Registration order is run order: the first events of a fresh process come
// first.
BENCHMARK(BM_FirstEvents_TwoImages)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstEvents_FourImages)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Receive_Small)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_Small)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewCopy_Small)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Receive_TwoImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_TwoImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewCopy_TwoImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Receive_FourImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_FourImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewCopy_FourImages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
