#include "values/ScreenLocation.h"

const ScreenLocation& DefaultScreenLocation() {
  // A function-local static is initialised exactly once, even when several
  // threads make the first call together.
  static const ScreenLocation location{-200, 50, -200, 400, 0, 0, 0, 250, 0};
  return location;
}
