#ifndef TOOLS_SIMULATED_USER_XDOTOOLKEYBOARD_H
#define TOOLS_SIMULATED_USER_XDOTOOLKEYBOARD_H

#include <string>

#include "tools/simulated_user/SimulatedUser.h"

namespace Vorn {
namespace Tools {

// Presses keys on an X display the way a person's keyboard does, through the
// X server's test extension (xdotool key), so that they reach whichever
// window has the keyboard focus: the locator's window, which takes the focus
// when it is shown.
//
// Any thread; each press runs xdotool to completion.
class XdotoolKeyboard {
 public:
  // `display` is the DISPLAY for xdotool; empty keeps the inherited one.
  explicit XdotoolKeyboard(std::string display = std::string()) : display_(std::move(display)) {}

  // Presses and releases the key. False when xdotool could not be started,
  // failed, or did not finish within 10 seconds (it is then killed).
  bool Press(Key key) const;

 private:
  std::string display_;
};

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_XDOTOOLKEYBOARD_H
