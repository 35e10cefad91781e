// Cost per call of the heavier geometry and statistics utilities.
#include "locator/utils/RayGeometry.h"
#include "locator/utils/Statistics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Points sit on a circle of centre (1, 2) and radius 3 with noise of standard deviation 0.01 on
// each coordinate; items are points, so items_per_second counts points fitted per second.
void BM_FitCircle2D(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 gen(1);
  std::normal_distribution<double> noise(0.0, 0.01);
  std::vector<Eigen::Vector2d> points;
  for (int i = 0; i < count; ++i) {
    // Spreads the points evenly over one turn: with count 16, i = 4 gives angle π/2 and a point
    // near (1, 5).
    const double angle = 6.283185307179586 * i / count;
    points.emplace_back(1 + 3 * std::cos(angle) + noise(gen), 2 + 3 * std::sin(angle) + noise(gen));
  }
  Eigen::Vector2d centre;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FitCircle2D(points.data(), count, centre));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FitCircle2D)->Arg(16)->Arg(1000);

void BM_PolynomialFit(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 gen(2);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<double> xs, ys;
  for (int i = 0; i < count; ++i) {
    // x runs from -1 in steps of 2/count and never reaches 1: with count 16 the last x is 0.875.
    const double x = -1.0 + 2.0 * i / count;
    xs.push_back(x);
    // Horner form of 0.5x³ − x² + 2x − 3, with noise of standard deviation 0.1 added to each y.
    ys.push_back(((0.5 * x - 1.0) * x + 2.0) * x - 3.0 + noise(gen));
  }
  std::vector<double> coefficients;
  for (auto _ : state) {
    // Fits degree 3 into the same coefficients vector each time.
    PolynomialFit(xs, ys, 3, coefficients);
    benchmark::DoNotOptimize(coefficients.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PolynomialFit)->Arg(16)->Arg(1000);

void BM_RayCylinderHit(benchmark::State& state) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Eigen::Vector3d> origins, directions;
  // 1024 rays with origins in the cube [-4, 4]³ and unit directions, built before timing.
  for (int i = 0; i < 1024; ++i) {
    origins.emplace_back(4 * u(gen), 4 * u(gen), 4 * u(gen));
    directions.push_back(Eigen::Vector3d(u(gen), u(gen), u(gen)).normalized());
  }
  // (1, 2, 2) has length 3, so the axis is (1/3, 2/3, 2/3).
  const Eigen::Vector3d centre(0, 0, 0), axis = Eigen::Vector3d(1, 2, 2).normalized();
  std::size_t i = 0;
  for (auto _ : state) {
    double best = std::numeric_limits<double>::infinity();
    benchmark::DoNotOptimize(
        RayCylinderHit(origins[i], directions[i], centre, axis, 1.5, 3.0, best));
    // Masking with 1023 wraps i back to 0 after 1023; this relies on 1024 being a power of two.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_RayCylinderHit);

}  // namespace

BENCHMARK_MAIN();
