// Time per fit and per frame of the locator's numeric core. Prints figures;
// asserts nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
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

const ScreenFitSearch kSearch[] = {ScreenFitSearch::kStartSimplexOnly, ScreenFitSearch::kToTheMinimum};
const char* const kSearchName[] = {"one-run", "whole"};

// Fits every one of `sets` per iteration (the benchmark's time is that of one
// pass over the sets) and reports the time per fit (mean, median and
// largest) beside the accuracy against `truths`.
void FitAndReport(benchmark::State& state, const std::vector<ScreenTruth>& truths,
                  const std::vector<std::vector<PointingSample>>& sets, ScreenFitSearch search) {
  std::vector<double> corner, pointing;
  double passes = 0, evaluations = 0, runs = 0, within = 0;
  std::mt19937_64 rays(5);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const ScreenFit fit = FitScreenLocation(sets[i], search);
    const double c = fit.ok() ? WorstCornerError(truths[i], fit.location)
                              : std::numeric_limits<double>::infinity();
    corner.push_back(c);
    pointing.push_back(fit.ok() ? CentrePointingError(truths[i], fit.location, rays)
                                : std::numeric_limits<double>::infinity());
    within += c < 0.05;
    passes += fit.passes;
    evaluations += static_cast<double>(fit.evaluations);
    runs += fit.runs;
  }

  std::vector<double> millis;
  for (auto _ : state) {
    for (const std::vector<PointingSample>& set : sets) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(FitScreenLocation(set, search));
      millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double n = static_cast<double>(sets.size());
  state.counters["runs"] = runs / n;
  state.counters["passes"] = passes / n;
  state.counters["evals"] = evaluations / n;
  double total = 0;
  for (double ms : millis) total += ms;
  state.counters["ms_mean"] = total / static_cast<double>(millis.size());
  state.counters["ms_p50"] = Quantile(millis, 0.5);
  state.counters["ms_max"] = Quantile(millis, 1.0);
  state.counters["corner_p50_mm"] = Quantile(corner, 0.5);
  state.counters["corner_p90_mm"] = Quantile(corner, 0.9);
  state.counters["corner_max_mm"] = Quantile(corner, 1.0);
  state.counters["within_0.05mm"] = within / n;
  state.counters["point_p50_mm"] = Quantile(pointing, 0.5);
  state.counters["point_p90_mm"] = Quantile(pointing, 0.9);
}

// The reference screens, thirty sets each, with one run from the fixed start
// and with the whole search.
void BM_Fit(benchmark::State& state) {
  const ScreenTruth truth = ReferenceScreens()[state.range(0)];
  const int noise = static_cast<int>(state.range(1));
  const int search = static_cast<int>(state.range(2));
  state.SetLabel(truth.name + "/" + kNoiseName[noise] + "/" + kSearchName[search]);
  std::vector<ScreenTruth> truths;
  std::vector<std::vector<PointingSample>> sets;
  for (int seed = 1; seed <= 30; ++seed) {
    truths.push_back(truth);
    sets.push_back(SyntheticSamples(truth, kNoise[noise], seed));
  }
  FitAndReport(state, truths, sets, kSearch[search]);
}
BENCHMARK(BM_Fit)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {0, 1}})
    ->ArgNames({"screen", "noise", "search"})
    ->Unit(benchmark::kMillisecond);

// The ground-truth spread (steep, close, rolled and turned screens of 250 to
// 700 mm), one set per screen: the same sets with one run and with the whole
// search, so the two rows compare like with like.
void BM_FitGroundTruth(benchmark::State& state) {
  const int noise = static_cast<int>(state.range(0));
  const int search = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kNoiseName[noise]) + "/" + kSearchName[search]);
  const std::vector<ScreenTruth> truths = GroundTruthScreens(41);
  std::vector<std::vector<PointingSample>> sets;
  for (std::size_t i = 0; i < truths.size(); ++i) sets.push_back(SyntheticSamples(truths[i], kNoise[noise], 2 * i + 1));
  FitAndReport(state, truths, sets, kSearch[search]);
}
BENCHMARK(BM_FitGroundTruth)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"noise", "search"})
    ->Unit(benchmark::kMillisecond);

// Eight unsolvable samples of sixteen: no candidate can have a finite cost,
// so the fit gives up before any run.
void BM_FitUnsolvable(benchmark::State& state) {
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
BENCHMARK(BM_FitUnsolvable);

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
