// Time per fit and per frame of the locator's numeric core. Prints figures;
// asserts nothing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "locator/fit/DwellDetector.h"
#include "locator/fit/RunningMedian.h"
#include "locator/fit/ScreenFit.h"
#include "tests/locator/fit/SyntheticScreen.h"

namespace {

const PointingNoise kNoise[] = {{0, 0, 0}, {1.0, 0.5, 0.5}};
const char* const kNoiseName[] = {"exact", "noisy"};

void BM_TrimmedCost(benchmark::State& state) {
  const ScreenTruth truth = ReferenceScreens()[0];
  const std::vector<PointingSample> samples = SyntheticSamples(truth, kNoise[1], 1);
  ScreenLocation at = truth.Location();
  for (auto _ : state) {
    at[0] += 1e-9;  // defeat hoisting
    benchmark::DoNotOptimize(TrimmedCost(samples, at.data()));
  }
}
BENCHMARK(BM_TrimmedCost);

void BM_Fit(benchmark::State& state) {
  const ScreenTruth truth = ReferenceScreens()[state.range(0)];
  const int noise = static_cast<int>(state.range(1));
  state.SetLabel(truth.name + "/" + kNoiseName[noise]);

  constexpr int kSets = 30;
  std::vector<std::vector<PointingSample>> sets;
  std::vector<double> corner, pointing;
  double passes = 0, evaluations = 0;
  std::mt19937_64 rays(5);
  for (int seed = 1; seed <= kSets; ++seed) {
    sets.push_back(SyntheticSamples(truth, kNoise[noise], seed));
    const ScreenFit fit = FitScreenLocation(sets.back());
    corner.push_back(WorstCornerError(truth, fit.location));
    pointing.push_back(CentrePointingError(truth, fit.location, rays));
    passes += fit.passes;
    evaluations += static_cast<double>(fit.evaluations);
  }

  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FitScreenLocation(sets[i]));
    i = (i + 1) % sets.size();
  }
  state.counters["passes"] = passes / kSets;
  state.counters["evals"] = evaluations / kSets;
  state.counters["corner_p50_mm"] = Quantile(corner, 0.5);
  state.counters["corner_p90_mm"] = Quantile(corner, 0.9);
  state.counters["point_p50_mm"] = Quantile(pointing, 0.5);
  state.counters["point_p90_mm"] = Quantile(pointing, 0.9);
}
BENCHMARK(BM_Fit)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"screen", "noise"})
    ->Unit(benchmark::kMillisecond);

// The worst case: no candidate can be evaluated, so all 20000 passes run.
void BM_FitNonFinite(benchmark::State& state) {
  const std::vector<PointingSample> samples =
      SyntheticSamples(ReferenceScreens()[0], {}, 1, 8, Outlier::kNotANumber);
  double evaluations = 0;
  for (auto _ : state) {
    const ScreenFit fit = FitScreenLocation(samples);
    evaluations = static_cast<double>(fit.evaluations);
    benchmark::DoNotOptimize(fit);
  }
  state.counters["evals"] = evaluations;
}
BENCHMARK(BM_FitNonFinite)->Unit(benchmark::kMillisecond);

// One frame through the dwell detector: half a second of motion, then a rest
// that records, over and over.
void BM_DwellStep(benchmark::State& state) {
  DwellDetector detector;
  detector.BeginLocating();
  const Eigen::Vector3d direction = Eigen::Vector3d(0.1, -0.2, -1).normalized();
  std::int64_t frame = 0;
  for (auto _ : state) {
    const double t = frame / 120.0;
    const bool moving = (frame % 360) < 60;
    const Eigen::Vector3d tip(std::sin(t) * 2, 100, -50);
    const Eigen::Vector3d velocity(moving ? 300.0 : 5.0, 0, 0);
    const DwellDetector::Step step = detector.Update(t, tip, direction, velocity, 20);
    if (step.action == DwellDetector::Action::kRecord) {
      benchmark::DoNotOptimize(detector.TakePointer(tip, direction));
      detector.AwaitMotion();
    }
    ++frame;
  }
}
BENCHMARK(BM_DwellStep);

void BM_RunningMedianPush(benchmark::State& state) {
  RunningMedian median;
  std::mt19937 rng(3);
  std::normal_distribution<double> gauss(0, 10);
  std::vector<double> values(4096);
  for (double& v : values) v = gauss(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    if (median.Count() == RunningMedian::kMaxCount) median.Clear();
    median.Push(values[i++ & 4095]);
  }
  benchmark::DoNotOptimize(median.Median());
}
BENCHMARK(BM_RunningMedianPush);

}  // namespace

BENCHMARK_MAIN();
