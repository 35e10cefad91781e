#ifndef VALUES_SCREENLOCATION_H
#define VALUES_SCREENLOCATION_H

#include <vector>

// A located screen in device millimetres: nine numbers, the bottom-left corner
// (x, y, z), the horizontal edge vector (x, y, z) and the vertical edge vector
// (x, y, z). Stored under the configuration key "screen_calibration" followed
// by the decimal screen index.
using ScreenLocation = std::vector<double>;

// The default location: a screen 400 mm wide and 250 mm high whose bottom-left
// corner lies at (-200, 50, -200), i.e. {-200, 50, -200, 400, 0, 0, 0, 250, 0}.
// Built once on first use (safe against concurrent first use), never changed,
// valid until the process exits. Any thread may call it.
const ScreenLocation& DefaultScreenLocation();

#endif  // VALUES_SCREENLOCATION_H
