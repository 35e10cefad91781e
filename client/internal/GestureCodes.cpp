/*
 * Translates gesture codes between the wire form, the client's type and state numbers and the
 * subscription feature names. Each map is a plain switch or comparison chain, so any unknown input
 * falls through to -1 or null.
 */
#include "client/internal/GestureCodes.h"

namespace Vorn {

int32_t GestureTypeFromWire(int32_t wireType) {
  switch (wireType) {
    case 1:
    case 4:
    case 5:
    case 6:
      return wireType;
    default:
      return -1;
  }
}

int32_t GestureStateFromWire(int32_t wireState) {
  return wireState >= 1 && wireState <= 3 ? wireState : -1;
}

const char* GestureNameFromType(int32_t type) {
  switch (type) {
    case kGestureTypeSwipe:
      return "Gestures:Swipe";
    case kGestureTypeCircle:
      return "Gestures:Circle";
    case kGestureTypeScreenTap:
      return "Gestures:ScreenTap";
    case kGestureTypeKeyTap:
      return "Gestures:KeyTap";
    default:
      return nullptr;
  }
}

// Each name is compared in turn by exact equality, so a different case or added spaces, such as
// "gestures:circle", gives -1.
int32_t GestureTypeFromName(const std::string& name) {
  if (name == "Gestures:Circle") return kGestureTypeCircle;
  if (name == "Gestures:Swipe") return kGestureTypeSwipe;
  if (name == "Gestures:ScreenTap") return kGestureTypeScreenTap;
  if (name == "Gestures:KeyTap") return kGestureTypeKeyTap;
  return -1;
}

}  // namespace Vorn
