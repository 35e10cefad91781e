#ifndef LOCATOR_FIT_SIMPLEXMINIMISE_H
#define LOCATOR_FIT_SIMPLEXMINIMISE_H

#include <array>
#include <cstdint>

// Nelder-Mead downhill simplex over nine parameters, with fixed storage.
constexpr int kSimplexDimension = 9;
constexpr int kSimplexVertices = kSimplexDimension + 1;

using SimplexVertex = std::array<double, kSimplexDimension>;
using Simplex = std::array<SimplexVertex, kSimplexVertices>;
using SimplexValues = std::array<double, kSimplexVertices>;

// The objective: parameters (nine doubles) and the caller's data -> value.
using SimplexObjective = double (*)(const double* parameters, const void* userData);

// Step coefficients default to the dimension-dependent set for nine
// parameters (Gao and Han, 2012), the values the screen fit uses.
struct SimplexSettings {
  SimplexObjective objective = nullptr;
  const void* userData = nullptr;
  double reflection = 1.0;
  double expansion = 11.0 / 9.0;     // 1 + 2/n
  double contraction = 25.0 / 36.0;  // 0.75 - 1/(2n)
  double shrink = 8.0 / 9.0;         // 1 - 1/n
  // Stops once (worst value - best value) <= tolerance.
  double tolerance = 1e-12;
  int maxIterations = 20000;
};

struct SimplexRun {
  int passes = 0;                 // passes that took a step
  std::int64_t evaluations = 0;   // objective calls made by the loop
  bool converged = false;         // stopped on the tolerance, not the pass limit
};

// Runs the minimiser on `simplex`, whose `values` the caller has already
// evaluated. On return both are ordered best first as of the last ordering:
// simplex[0] is the result. When the pass limit ends the loop, the vertex the
// last pass replaced has not been ordered in.
//
// Ordering is a stable insertion sort on IEEE comparisons: a NaN value is
// never smaller than anything, so the minimiser never prefers it. Objectives
// that can yield NaN should map it to +infinity so that the ordering stays a
// strict weak order.
//
// Allocation-free; reentrant (state lives in the arguments).
SimplexRun SimplexMinimise(const SimplexSettings& settings, Simplex& simplex,
                           SimplexValues& values);

#endif  // LOCATOR_FIT_SIMPLEXMINIMISE_H
