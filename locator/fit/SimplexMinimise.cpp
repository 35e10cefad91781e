/*
 * Nelder-Mead minimisation over nine parameters in fixed arrays. Each pass orders the ten vertices
 * through an index list and stops when the spread of their values is within tolerance. Otherwise
 * it replaces the worst vertex by a reflected, expanded or contracted point, or shrinks every
 * other vertex towards the best. The caller supplies the evaluated values; the run counts passes
 * and evaluations and finally writes the simplex back best first.
 */
#include "locator/fit/SimplexMinimise.h"

SimplexRun SimplexMinimise(const SimplexSettings& settings, Simplex& simplex,
                           SimplexValues& values) {
  constexpr int n = kSimplexDimension;
  const double a = settings.reflection;
  const double g = settings.expansion;
  const double c = settings.contraction;
  const double s = settings.shrink;

  SimplexRun run;
  auto evaluate = [&](const SimplexVertex& x) {
    ++run.evaluations;
    return settings.objective(x.data(), settings.userData);
  };

  // The vertices stay where they are; `order` lists them best first.
  std::array<int, kSimplexVertices> order;
  for (int i = 0; i < kSimplexVertices; ++i) order[i] = i;

  SimplexVertex m, xr, xt;
  for (int pass = 0; pass < settings.maxIterations; ++pass) {
    // Stable insertion sort: a vertex moves in front only when strictly better.
    for (int i = 1; i < kSimplexVertices; ++i) {
      const int key = order[i];
      int j = i;
      while (j > 0 && values[key] < values[order[j - 1]]) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = key;
    }
    const int best = order[0];
    const int worst = order[n];
    const double f0 = values[best];
    const double f8 = values[order[n - 1]];
    const double f9 = values[worst];
    // Checked before any step, so a simplex already within tolerance returns with zero passes and
    // zero evaluations.
    if (settings.tolerance >= f9 - f0) {
      run.converged = true;
      break;
    }

    for (int k = 0; k < n; ++k) {
      double sum = 0;
      // Centroid m of the n best vertices: the face opposite the worst one.
      for (int i = 0; i < n; ++i) sum += simplex[order[i]][k] / n;
      m[k] = sum;
    }
    SimplexVertex& x9 = simplex[worst];

    // With reflection 1, xr = 2m - x9, the worst vertex mirrored through m; x9 is overwritten only
    // after xr and xt have been computed from it.
    for (int k = 0; k < n; ++k) xr[k] = m[k] + a * (m[k] - x9[k]);
    const double fr = evaluate(xr);

    bool shrinkAll = false;
    if (fr < f0) {
      // Expansion is tried only when the reflection beats the best value, and the better of the
      // two points is kept.
      for (int k = 0; k < n; ++k) xt[k] = m[k] + g * (xr[k] - m[k]);
      const double fe = evaluate(xt);
      if (fe < fr) {
        x9 = xt;
        values[worst] = fe;
      } else {
        x9 = xr;
        values[worst] = fr;
      }
    } else if (fr < f8) {
      x9 = xr;
      values[worst] = fr;
    } else if (fr < f9) {
      // Outside contraction, between m and xr; if it does not improve on fr, everything shrinks.
      for (int k = 0; k < n; ++k) xt[k] = m[k] + c * (xr[k] - m[k]);
      const double fc = evaluate(xt);
      if (fc < fr) {
        x9 = xt;
        values[worst] = fc;
      } else {
        shrinkAll = true;
      }
    } else {
      // Inside contraction, between m and the worst vertex: with reflection 1 this is m + c (x9 -
      // m), judged against f9.
      for (int k = 0; k < n; ++k) xt[k] = m[k] - c * (xr[k] - m[k]);
      const double fc = evaluate(xt);
      if (fc < f9) {
        x9 = xt;
        values[worst] = fc;
      } else {
        shrinkAll = true;
      }
    }
    if (shrinkAll) {
      // The best vertex stays fixed while the other nine move a factor s towards it, costing nine
      // evaluations.
      const SimplexVertex& x0 = simplex[best];
      for (int i = 1; i < kSimplexVertices; ++i) {
        SimplexVertex& xi = simplex[order[i]];
        for (int k = 0; k < n; ++k) xi[k] = x0[k] + s * (xi[k] - x0[k]);
        values[order[i]] = evaluate(xi);
      }
    }
    ++run.passes;
  }

  // Hand the simplex back in the last ordering.
  Simplex sorted;
  SimplexValues sortedValues;
  for (int i = 0; i < kSimplexVertices; ++i) {
    sorted[i] = simplex[order[i]];
    sortedValues[i] = values[order[i]];
  }
  simplex = sorted;
  values = sortedValues;
  return run;
}
