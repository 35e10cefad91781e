#ifndef TOOLS_SIMULATED_USER_FITQUALITY_H
#define TOOLS_SIMULATED_USER_FITQUALITY_H

#include <array>
#include <vector>

#include "tools/simulated_user/GroundTruthScreen.h"
#include "values/ScreenLocation.h"

namespace Vorn {
namespace Tools {

// How far a stored location is from the screen it should describe, in
// millimetres.
struct FitQuality {
  // False when the nine numbers are not nine finite numbers whose edges span
  // a plane; the errors are then infinite.
  bool usable = false;
  // Distance between each fitted corner and the true one: bottom-left,
  // bottom-right, top-left, top-right.
  std::array<double, 4> cornerErrorsMm{};
  double cornerErrorMm = 0;  // the largest of the four
  // On-screen pointing error: a tool aimed at a point of the true screen is
  // shown (as the locator's test mode shows it, by the stored location) at a
  // normalised point; the error is the distance on the true screen between
  // that point and the one aimed at. Median and largest over a fixed set of
  // rays: a 5 x 5 grid of points, each pointed at from three tips in front of
  // the screen (straight on from 150 mm, and 30 degrees off to two sides from
  // 100 and 250 mm).
  double pointingErrorMedianMm = 0;
  double pointingErrorMaxMm = 0;
};

// Pure; any thread.
FitQuality JudgeLocation(const ScreenLocation& fitted, const GroundTruthScreen& truth);

// The median of `values`: the middle one, or the mean of the two middle ones
// when there is an even number of them; NaN when there are none.
double Median(std::vector<double> values);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_FITQUALITY_H
