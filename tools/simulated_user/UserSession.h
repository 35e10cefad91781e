#ifndef TOOLS_SIMULATED_USER_USERSESSION_H
#define TOOLS_SIMULATED_USER_USERSESSION_H

#include <QImage>
#include <functional>

#include "tools/simulated_user/LocatorScreenReader.h"
#include "tools/simulated_user/SimulatedUser.h"
#include "tools/tracking_standin/PointerScript.h"

class QScreen;

namespace Vorn {
namespace Tools {

// The simulated user at a real screen: each look grabs the screen the
// locator covers (Qt's screen of that index, as the locator picks it), reads
// it, and hands what the user does to `pointer` (a script to start now, for
// the tracking stand-in) and `keys` (a key to press now).
//
// GUI thread of a Qt application only (screen grabs); the sinks are called on
// it, in that order.
class UserSession {
 public:
  using PointerSink = std::function<void(PointerScript)>;
  using KeySink = std::function<bool(Key)>;

  UserSession(QScreen* screen, SimulatedUser user, PointerSink pointer, KeySink keys);

  // One look at `now` (seconds, steady clock) and what follows. The screen
  // must still exist.
  const LocatorView& Look(double now);

  const LocatorView& View() const { return view_; }
  // The last grab, for saving what the user saw.
  const QImage& Shot() const { return shot_; }
  const SimulatedUser& User() const { return user_; }
  // Keys that xdotool failed to press.
  int FailedKeys() const { return failedKeys_; }

 private:
  QScreen* screen_;
  SimulatedUser user_;
  PointerSink pointer_;
  KeySink keys_;
  QImage shot_;
  LocatorView view_;
  int failedKeys_ = 0;
};

// The screen the locator works on for `index`: Qt's screen of that index, or
// the primary screen when the index names none. Null without screens.
QScreen* LocatorScreen(int index);

// Seconds on the steady clock.
double SteadySeconds();

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_USERSESSION_H
