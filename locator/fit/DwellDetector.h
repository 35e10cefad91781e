#ifndef LOCATOR_FIT_DWELLDETECTOR_H
#define LOCATOR_FIT_DWELLDETECTOR_H

#include <Eigen/Core>
#include <array>
#include <optional>

#include "locator/fit/RunningMedian.h"
#include "locator/fit/WindowedMean.h"

// Decides, from the first pointable of each frame, when the user rests the
// pointer on a target, and collects the tip and direction of the rest into
// running medians.
//
// States: waiting for motion (after a recorded target, so that one rest is not
// recorded twice), idle, and dwelling. The mean speed over the last half second
// drives them: above 100 mm/s ends the wait for motion, below 50 mm/s starts a
// dwell, above 50 mm/s breaks one. One second of dwelling, with at least 20
// consecutive frames carrying a pointable, asks for the target to be recorded.
//
// Times are frame times of the device clock in seconds. A plain value type with
// fixed storage (nothing is allocated per frame); not synchronised, one thread
// (the GUI thread in the locator) owns it.
class DwellDetector {
 public:
  static constexpr double kStartDwellBelow = 50;   // mm/s
  static constexpr double kBreakDwellAbove = 50;   // mm/s
  static constexpr double kEndWaitAbove = 100;     // mm/s
  static constexpr double kDwellSeconds = 1.0;
  static constexpr int kMinConsecutiveFrames = 20;
  static constexpr int kFullCircle = 5760;  // a full pie in 1/16 degree

  enum class Action {
    kIgnored,  // the pointable had a non-finite component; nothing changed
    kNone,     // nothing for the window to do
    kSetSpan,  // a dwell in progress: show Step::spanAngle
    kReset,    // the dwell broke: medians cleared, clear the pie
    kRecord,   // the dwell completed: record the current target
  };
  struct Step {
    Action action = Action::kNone;
    int spanAngle = 0;  // for kSetSpan: elapsed dwell time * 5760, truncated
  };

  // The tip and direction to record for a target.
  struct Pointer {
    Eigen::Vector3d tip;
    Eigen::Vector3d direction;
  };

  // Idle, with empty statistics.
  DwellDetector() = default;

  // Starts a pass over the targets: clears the medians and any dwell and waits
  // for motion. The speed window is kept.
  void BeginLocating();

  // One pointable while locating. `dataCounter` is the number of consecutive
  // frames with a pointable, capped at 20. A pointable with any non-finite
  // component is ignored (kIgnored) without touching any state: one such
  // frame would otherwise poison the speed window and the medians.
  Step Update(double time, const Eigen::Vector3d& tip, const Eigen::Vector3d& direction,
              const Eigen::Vector3d& velocity, int dataCounter);

  // Only adds the pointer speed to the speed window (outside locating).
  // Non-finite velocities and times are ignored.
  void AddSpeed(double time, const Eigen::Vector3d& velocity);

  // A frame without pointables: ends a dwell in progress, keeps its medians.
  void InterruptDwell() { dwelling_ = false; }

  // Clears the six medians and ends a dwell in progress.
  void ResetDwell();

  // The pointer to record for the current target, then ResetDwell. With
  // medians collected: their tip and their direction normalised. Without any:
  // the given current tip and direction unchanged. When the median direction
  // has zero or non-finite length, the current direction is used instead.
  // Returns nothing when the direction to record would still have zero or
  // non-finite length (or the tip is not finite): such a sample cannot take
  // part in the fit.
  std::optional<Pointer> TakePointer(const Eigen::Vector3d& currentTip,
                                     const Eigen::Vector3d& currentDirection);

  // A target was recorded: the next dwell needs clear motion first.
  void AwaitMotion() {
    dwelling_ = false;
    awaitMotion_ = true;
  }

  bool Dwelling() const { return dwelling_; }
  bool AwaitingMotion() const { return awaitMotion_; }
  double DwellStartTime() const { return dwellStartTime_; }
  double MeanSpeed() const { return speed_.Mean(); }
  const WindowedMean& SpeedWindow() const { return speed_; }
  // 0..2 tip x, y, z; 3..5 direction x, y, z.
  const RunningMedian& Median(int index) const { return medians_[index]; }

 private:
  WindowedMean speed_;
  std::array<RunningMedian, 6> medians_;
  double dwellStartTime_ = 0;
  bool dwelling_ = false;
  bool awaitMotion_ = false;
};

// True when every component of the pointable is finite.
bool IsFinitePointer(const Eigen::Vector3d& tip, const Eigen::Vector3d& direction,
                     const Eigen::Vector3d& velocity);

// Switching targets by hand (Space while locating). Space may record only
// after at least 20 consecutive frames with a pointable, and only when both
// the current tip and the current direction differ (in at least one
// coordinate each) from those at the last manual switch, so that pressing
// Space twice on one frame records once. The remembered pointer is
// process-wide and survives re-runs; it starts at tip (0, 0, 0), direction
// (0, 0, 1). Both functions are for the GUI thread only.
bool ManualSwitchAllowed(int dataCounter, const Eigen::Vector3d& currentTip,
                         const Eigen::Vector3d& currentDirection);
void RememberManualSwitch(const Eigen::Vector3d& tip, const Eigen::Vector3d& direction);

#endif  // LOCATOR_FIT_DWELLDETECTOR_H
