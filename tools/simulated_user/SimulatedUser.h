#ifndef TOOLS_SIMULATED_USER_SIMULATEDUSER_H
#define TOOLS_SIMULATED_USER_SIMULATEDUSER_H

#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <random>

#include "tools/simulated_user/GroundTruthScreen.h"
#include "tools/simulated_user/LocatorScreenReader.h"
#include "tools/simulated_user/PointerMoves.h"
#include "tools/tracking_standin/PointerScript.h"

namespace Vorn {
namespace Tools {

// The keys a person presses at the locator.
enum class Key { kSpace, kReturn, kEscape };

// The key's X keysym name ("space", "Return", "Escape").
const char* KeysymName(Key key);

// What a person does with the locator's screen in front of them and a pencil
// in their hand, decided from what they see: Space when the instructions
// show; while locating, for each target marker, a move of the pencil to a new
// tip in front of the screen and a rest aimed at the marker's centre until
// the marker moves on; at the end Return (save) or Escape (leave), or
// nothing.
//
// The pencil's path is handed out as PointerScripts for the tracking
// stand-in, each meant to start at the moment of the look that produced it.
// A move lasts `moveSeconds` and carries the tip at least `minTravelMm`
// (swinging out and back when the new tip is near the old one), well above
// the speed that re-arms the locator's dwell detection; a rest lasts until
// the marker moves, which needs a second of frame time on the target. Each
// rest is taken from a fresh tip: `nearestTipMm` to `farthestTipMm` in front
// of the target, tilted 8 degrees to `maxTiltDegrees` off the screen's
// normal, never lower than 20 mm above the device.
//
// Noise is a person's error at each rest, fixed for the rest (a tremor within
// a rest would be taken out by the locator's medians anyway), each figure the
// RMS size of its error: the tip reported off the line of aim by a Gaussian
// offset whose length has an RMS of `positionNoiseMm` (each coordinate
// positionNoiseMm / sqrt 3), and the direction turned off the line by an
// angle whose RMS is `aimNoiseDegrees` (about two axes across it, each
// aimNoiseDegrees / sqrt 2). The random choices come from `seed` alone.
//
// A marker counts as seen once two looks in a row show it at the same place,
// and the end of the procedure once two looks in a row show its text (a frame
// caught half redrawn is not acted on). A rest that has not moved
// the marker on after `stuckSeconds` (the detector was not re-armed, or a
// gap in the frames broke the dwell) is taken again from a new tip, with
// half as much patience again each time. A key whose state did not change
// after `keyRetrySeconds` is pressed again.
//
// Not synchronised; one thread.
class SimulatedUser {
 public:
  enum class Finish { kSave, kLeave, kStay };

  struct Options {
    double aimNoiseDegrees = 0;
    double positionNoiseMm = 0;
    uint64_t seed = 1;
    Finish finish = Finish::kSave;
    double moveSeconds = 0.6;
    double minTravelMm = 150;
    double nearestTipMm = 30;
    double farthestTipMm = 120;
    double maxTiltDegrees = 40;
    double keyRetrySeconds = 3;
    double stuckSeconds = 6;
  };

  struct Actions {
    std::optional<PointerScript> pointer;  // start this script now
    std::optional<Key> key;                // press this key now
  };

  SimulatedUser(GroundTruthScreen truth, Options options);

  // One look at the screen at `now` (seconds on any steady clock) and what
  // follows. The first look also takes up the pencil: a rest aimed at the
  // middle of the screen.
  Actions Observe(const LocatorView& view, double now);

  // Markers moved to so far (a marker taken again after a stuck rest counts
  // once).
  int TargetsVisited() const { return targetsVisited_; }
  // The finishing key was pressed (Return or Escape at the end).
  bool Finished() const { return finished_; }
  const GroundTruthScreen& Truth() const { return truth_; }
  // The pencil now, `now` as passed to Observe.
  PointerAim PencilAt(double now) const;
  // The point of the true screen the current rest aims at (before noise).
  const Eigen::Vector3d& Target() const { return target_; }

 private:
  PointerAim PlanRest(const Eigen::Vector2d& normalised);
  Actions MoveTo(const Eigen::Vector2d& pixel, const LocatorView& view, double now);
  std::optional<Key> Press(Key key, double now);

  const GroundTruthScreen truth_;
  const Options options_;
  std::mt19937_64 random_;

  bool started_ = false;
  PointerScript script_;
  double scriptStart_ = 0;
  Eigen::Vector3d target_{0, 0, 0};

  std::optional<Eigen::Vector2d> pending_;  // marker seen once at this pixel
  std::optional<Eigen::Vector2d> aimed_;    // marker the current rest is for
  bool messageSeen_ = false;                // the last look showed a long text
  double restStart_ = 0;
  double patience_ = 0;
  int targetsVisited_ = 0;

  std::optional<Key> lastKey_;
  double lastKeyTime_ = 0;
  bool finished_ = false;
};

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_SIMULATEDUSER_H
