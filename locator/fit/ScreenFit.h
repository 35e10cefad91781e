#ifndef LOCATOR_FIT_SCREENFIT_H
#define LOCATOR_FIT_SCREENFIT_H

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "locator/fit/PointingSample.h"
#include "locator/fit/SimplexMinimise.h"
#include "values/ScreenLocation.h"

// Fitting the screen rectangle to pointing samples, and the geometry around it.
//
// A location is nine doubles (device millimetres): the bottom-left corner o,
// the horizontal edge u (bottom-left to bottom-right) and the vertical edge v
// (bottom-left to top-left). The normalised screen point (x, y) is o + x u + y v.
//
// Every function here is pure and reentrant; none allocates except where noted.

// Squared distance, in normalised screen units, between the point where the
// pointing line of sample `index` meets the candidate screen plane and the
// sample's target. The line is used in both directions. v is first turned
// within the plane of u and v until perpendicular to u, keeping its length.
// The 3x3 system is solved by LU decomposition with partial pivoting. When it
// is singular (the direction lies in the plane, u is zero, u and v are
// parallel) the result is infinite or NaN. A sample that can aim at nothing
// (its direction zero or not finite, its tip or target not finite) is
// unsolvable for every candidate: +infinity.
double SampleResidual(const std::vector<PointingSample>& samples, const double* location,
                      std::size_t index);

// Sum of the floor(N/2) + 1 smallest residuals of the N samples (for sixteen
// samples the nine smallest), so that up to seven bad samples leave the cost
// unchanged. NaN residuals count as +infinity. Never NaN; +infinity when one of
// the counted residuals is not finite. Requires at least one sample. Allocates
// only for more than 64 samples.
double TrimmedCost(const std::vector<PointingSample>& samples, const double* location);

// Turns v (elements 6 to 8) within the plane of u and v until it is
// perpendicular to u, keeping its length and its side of u; o and u are
// unchanged. When u and v are parallel, or either is zero or not finite, the
// plane is undefined and v is left unchanged.
void MakeAxesPerpendicular(double* location);

// The normalised screen point (x, y) where the line through `tip` along
// `direction` (either way) meets the plane of `location`: the projections of
// the hit point on u and on v, each divided by the squared edge length. Not
// finite when the line is parallel to the plane or the location is degenerate
// (zero or parallel edges), or when `location` does not hold nine numbers.
Eigen::Vector2d PointerToScreen(const ScreenLocation& location, const Eigen::Vector3d& tip,
                                const Eigen::Vector3d& direction);

// The fit's start: a regular simplex of circumradius 50 in the nine-parameter
// space, centred on the location with corner (-150, 100, -100), horizontal
// edge (300, 0, 0) and vertical edge (0, 200, 0).
Simplex ScreenFitStartSimplex();

enum class ScreenFitStatus {
  kOk,
  kNoSamples,          // nothing to fit
  kNonFiniteCost,      // every candidate left a counted sample unsolvable
  kNonFiniteLocation,  // a number of the result is not finite
  kDegenerateEdges,    // an edge has zero length or the edges are parallel
  kUndetermined,       // the samples fit a whole family of locations equally well
};

struct ScreenFit {
  ScreenLocation location;   // nine numbers; meaningful only when ok()
  double cost = 0;           // TrimmedCost at the result (before the edges are made perpendicular)
  int passes = 0;            // minimiser passes that took a step, over all runs
  std::int64_t evaluations = 0;  // TrimmedCost calls, every run's start simplex included
  int runs = 0;              // minimiser runs started
  ScreenFitStatus status = ScreenFitStatus::kNoSamples;

  bool ok() const { return status == ScreenFitStatus::kOk; }
};

// How well the samples pin down `location`: the ratio of the eighth to the
// largest singular value of the Jacobian of the counted samples' (a - tx,
// b - ty) with respect to the nine numbers (one direction, v along u, never
// changes the cost). Near 0.01 and above for real pointing; at rounding level
// (below 1e-12) when the rays leave a direction free: all rays parallel (the
// depth is free), all rays through one point (the size is free), or repeated
// rays. 0 when a counted sample is unsolvable. Allocates a small matrix.
double FitDeterminacy(const std::vector<PointingSample>& samples, const ScreenLocation& location);

enum class ScreenFitSearch {
  // One Nelder-Mead run from ScreenFitStartSimplex and nothing more. Such a
  // run can end short of the minimum: its simplex collapses on a slope, or it
  // settles in a far basin (steeply tilted screens are prone to both).
  kStartSimplexOnly,
  // That run, then a run from a closed-form start (the trimmed least-squares
  // location of the rays), then runs from the best point so far with a fresh
  // simplex until one no longer lowers the cost by more than the tolerance.
  // A result is replaced only by one whose cost is lower by more than the
  // tolerance, so where the first run already ends at the minimum the result
  // is that run's, bit for bit.
  kToTheMinimum,
};

// Fits a location to the samples by Nelder-Mead on TrimmedCost (each run
// stops when the simplex's values lie within 1e-12 or after 20000 passes),
// then makes the edges perpendicular. A result that is not usable as a screen
// (see ScreenFitStatus) is reported, never passed off as a location; that
// includes a result that the samples do not determine (FitDeterminacy below
// 1e-8), which is arbitrary however low its cost. When fewer samples than the
// cost counts are solvable at all, every candidate costs infinity and the fit
// fails at once (kNonFiniteCost, no run). Sixteen samples take a few
// milliseconds, tens in the rare case of a run that uses all its passes.
// Allocates the result and small lists per fit and, for more than 64
// samples, one residual list per evaluation. Pure and reentrant.
ScreenFit FitScreenLocation(const std::vector<PointingSample>& samples,
                            ScreenFitSearch search = ScreenFitSearch::kToTheMinimum);

#endif  // LOCATOR_FIT_SCREENFIT_H
