/*
 * Takes one look for the simulated user: grabs the whole screen, reads the locator's view from it,
 * lets the user decide, then hands a pointer script and a key to the sinks, in that order.
 */
#include "tools/simulated_user/UserSession.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>

namespace Vorn {
namespace Tools {

UserSession::UserSession(QScreen* screen, SimulatedUser user, PointerSink pointer, KeySink keys)
    : screen_(screen), user_(std::move(user)), pointer_(std::move(pointer)), keys_(std::move(keys)) {}

const LocatorView& UserSession::Look(double now) {
  shot_ = screen_->grabWindow(0).toImage();
  view_ = ReadLocatorScreen(shot_);
  SimulatedUser::Actions actions = user_.Observe(view_, now);
  if (actions.pointer) pointer_(std::move(*actions.pointer));
  // A key sink answering false counts as a failed press.
  if (actions.key && !keys_(*actions.key)) ++failedKeys_;
  return view_;
}

QScreen* LocatorScreen(int index) {
  // An index out of range falls back to the primary screen.
  return QGuiApplication::screens().value(index, QGuiApplication::primaryScreen());
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace Tools
}  // namespace Vorn
