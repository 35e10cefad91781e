/*
 * Checks SimplexMinimise on three objectives, each showing one behaviour: a smooth bowl it must
 * converge on, a linear ramp cut off after one pass, and an objective that is always NaN. Each
 * test starts from ScreenFitStartSimplex and fills the vertex values itself with Evaluate before
 * the call. It then reads the run's counters together with the simplex and values left in place.
 */
#include "locator/fit/SimplexMinimise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "locator/fit/ScreenFit.h"

namespace {

// A tilted quadratic bowl with its minimum at `centre`.
struct Bowl {
  SimplexVertex centre;
  // Each squared offset is weighted k+1, and a 0.5 cross term links it to the previous coordinate.
  // Every diagonal weight (at least 1) exceeds the off-diagonal weights around it (0.25 each
  // side), so the bowl is positive definite and its only minimum, 0, is at centre.
  static double Value(const double* x, const void* self) {
    const Bowl& bowl = *static_cast<const Bowl*>(self);
    double sum = 0;
    for (int k = 0; k < kSimplexDimension; ++k) {
      const double d = x[k] - bowl.centre[k];
      sum += (k + 1) * d * d;
      if (k > 0) sum += 0.5 * d * (x[k - 1] - bowl.centre[k - 1]);
    }
    return sum;
  }
};

// This has no minimum, so only the pass limit ends a run on it. A vertex's value also equals its
// own first coordinate, which the pass-limit test relies on.
double Linear(const double* x, const void*) { return x[0]; }
double AlwaysNaN(const double*, const void*) { return std::numeric_limits<double>::quiet_NaN(); }

// SimplexMinimise does not count these initial calls: the NaN test expects exactly 25 * 11
// evaluations for 25 passes.
void Evaluate(const SimplexSettings& settings, const Simplex& simplex, SimplexValues& values) {
  for (int i = 0; i < kSimplexVertices; ++i) values[i] = settings.objective(simplex[i].data(), settings.userData);
}

TEST(SimplexMinimise, FindsTheMinimumOfABowlAndReturnsItFirst) {
  const Bowl bowl{{-180, 60, -140, 350, 10, -5, 3, 240, -20}};
  SimplexSettings settings;
  settings.objective = &Bowl::Value;
  settings.userData = &bowl;
  Simplex simplex = ScreenFitStartSimplex();
  SimplexValues values;
  Evaluate(settings, simplex, values);

  const SimplexRun run = SimplexMinimise(settings, simplex, values);
  EXPECT_TRUE(run.converged);
  EXPECT_LT(run.passes, settings.maxIterations);
  for (int k = 0; k < kSimplexDimension; ++k) EXPECT_NEAR(simplex[0][k], bowl.centre[k], 1e-4) << k;
  for (int i = 1; i < kSimplexVertices; ++i) EXPECT_LE(values[i - 1], values[i]);
  EXPECT_LE(values[kSimplexVertices - 1] - values[0], settings.tolerance);
}

TEST(SimplexMinimise, AtThePassLimitTheLastReplacedVertexIsNotOrderedIn) {
  SimplexSettings settings;
  settings.objective = &Linear;
  settings.maxIterations = 1;
  Simplex simplex = ScreenFitStartSimplex();
  SimplexValues values;
  Evaluate(settings, simplex, values);
  double best = values[0];
  for (double v : values) best = std::min(best, v);

  const SimplexRun run = SimplexMinimise(settings, simplex, values);
  EXPECT_FALSE(run.converged);
  EXPECT_EQ(run.passes, 1);
  // Reflecting the worst vertex through the others gives a new best, which
  // sits unordered in the last place.
  EXPECT_EQ(values[0], best);
  EXPECT_EQ(simplex[0][0], best);
  EXPECT_LT(values[kSimplexVertices - 1], values[0]);
}

TEST(SimplexMinimise, NeverPrefersNaNAndShrinksEveryPass) {
  SimplexSettings settings;
  settings.objective = &AlwaysNaN;
  settings.maxIterations = 25;
  const Simplex start = ScreenFitStartSimplex();
  Simplex simplex = start;
  SimplexValues values;
  Evaluate(settings, simplex, values);

  const SimplexRun run = SimplexMinimise(settings, simplex, values);
  EXPECT_FALSE(run.converged);
  EXPECT_EQ(run.passes, 25);
  // Reflection, inside contraction and nine shrink evaluations per pass.
  EXPECT_EQ(run.evaluations, 25 * 11);
  // No vertex ever moves in front of another: vertex 0 stays where it was.
  EXPECT_EQ(simplex[0], start[0]);
}

}  // namespace
