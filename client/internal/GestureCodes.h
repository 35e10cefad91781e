#ifndef CLIENT_INTERNAL_GESTURECODES_H
#define CLIENT_INTERNAL_GESTURECODES_H

#include <cstdint>
#include <string>

// The maps between the wire's gesture codes, the client's type and state
// codes and the feature names with which a controller subscribes to gestures.
// Client type codes: 1 swipe, 4 circle, 5 screen tap, 6 key tap, -1 anything
// else. Pure functions; any thread.

namespace Vorn {

constexpr int32_t kGestureTypeSwipe = 1;
constexpr int32_t kGestureTypeCircle = 4;
constexpr int32_t kGestureTypeScreenTap = 5;
constexpr int32_t kGestureTypeKeyTap = 6;

// Wire types 1, 4, 5 and 6 keep their number; every other value gives -1.
int32_t GestureTypeFromWire(int32_t wireType);
// Wire states 1, 2 and 3 keep their number; every other value gives -1.
int32_t GestureStateFromWire(int32_t wireState);
// "Gestures:Swipe", "Gestures:Circle", "Gestures:ScreenTap" or
// "Gestures:KeyTap"; null for any other code.
const char* GestureNameFromType(int32_t type);
// The type code of one of those names (exact match); -1 for any other text.
int32_t GestureTypeFromName(const std::string& name);

// Whether a gesture of client type `type` passes the enabled-gesture mask:
// the mask bit numbered by the low five bits of the code (so -1 tests bit 31,
// which no name sets).
inline bool GestureEnabled(uint32_t mask, int32_t type) {
  return ((mask >> (static_cast<uint32_t>(type) & 31u)) & 1u) != 0;
}

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_GESTURECODES_H
