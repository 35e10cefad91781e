/*
 * Plays a person following the locator: Observe takes each reading of its screen and answers with
 * a pencil script, a key, or both. On the ready screen it presses space; a marker seen twice at
 * one place gets a move to a random, noisy rest in front of it. A long message after targets sends
 * Return or Escape, as the options choose.
 */
#include "tools/simulated_user/SimulatedUser.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

namespace Vorn {
namespace Tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
// Two sightings this close are the same marker (pixels).
constexpr double kSamePlacePixels = 3.0;
constexpr double kMinTiltDegrees = 8.0;
constexpr double kLowestTipY = 20.0;
constexpr int kTipTries = 64;
constexpr double kPatienceGrowth = 1.5;

// Two unit vectors across `d`.
void Across(const Eigen::Vector3d& d, Eigen::Vector3d& a, Eigen::Vector3d& b) {
  // Crossing with an axis nearly along d would give a short, imprecise vector, so UnitY serves
  // whenever d lies close to X.
  const Eigen::Vector3d helper =
      std::abs(d.x()) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
  a = d.cross(helper).normalized();
  b = d.cross(a);
}

}  // namespace

const char* KeysymName(Key key) {
  switch (key) {
    case Key::kSpace: return "space";
    case Key::kReturn: return "Return";
    case Key::kEscape: return "Escape";
  }
  return "";
}

SimulatedUser::SimulatedUser(GroundTruthScreen truth, Options options)
    : truth_(std::move(truth)), options_(options), random_(options.seed) {}

PointerAim SimulatedUser::PencilAt(double now) const {
  return AimAt(script_, now - scriptStart_);
}

PointerAim SimulatedUser::PlanRest(const Eigen::Vector2d& normalised) {
  target_ = truth_.PointAt(normalised);
  const Eigen::Vector3d normal = truth_.Normal();
  Eigen::Vector3d a, b;
  Across(normal, a, b);
  std::uniform_real_distribution<double> tilt(kMinTiltDegrees * kDegree,
                                              options_.maxTiltDegrees * kDegree);
  std::uniform_real_distribution<double> turn(0, 2 * kPi);
  std::uniform_real_distribution<double> reach(options_.nearestTipMm, options_.farthestTipMm);
  Eigen::Vector3d tip;
  // A tip lower than 20 mm in y is drawn again, up to 64 times; after that the last draw stands.
  for (int i = 0; i < kTipTries; ++i) {
    const double t = tilt(random_);
    const double phi = turn(random_);
    const Eigen::Vector3d out =
        std::cos(t) * normal + std::sin(t) * (std::cos(phi) * a + std::sin(phi) * b);
    tip = target_ + reach(random_) * out;
    if (tip.y() >= kLowestTipY) break;
  }
  const double distance = (target_ - tip).norm();
  Eigen::Vector3d direction = (target_ - tip) / distance;

  // The person's error at this rest, each noise figure the RMS size of its
  // error: the length of the tip's offset, the angle off the aimed line.
  if (options_.positionNoiseMm > 0) {
    // Each of the three axes gets sigma/sqrt(3), so the offset's RMS length is positionNoiseMm: 3
    // mm gives 1.73 mm per axis.
    std::normal_distribution<double> offset(0, options_.positionNoiseMm / std::sqrt(3.0));
    tip += Eigen::Vector3d(offset(random_), offset(random_), offset(random_));
  }
  if (options_.aimNoiseDegrees > 0) {
    // Two independent turns about the axes across the direction, each sigma/sqrt(2), give an RMS
    // total angle of aimNoiseDegrees.
    std::normal_distribution<double> angle(0, options_.aimNoiseDegrees * kDegree / std::sqrt(2.0));
    Eigen::Vector3d c, d;
    Across(direction, c, d);
    direction = Eigen::AngleAxisd(angle(random_), d) * Eigen::AngleAxisd(angle(random_), c) * direction;
  }
  PointerAim rest;
  rest.tip = tip;
  // The aim point keeps the distance from the un-noised tip to the target, measured along the
  // noisy direction.
  rest.aim = tip + distance * direction;
  return rest;
}

SimulatedUser::Actions SimulatedUser::MoveTo(const Eigen::Vector2d& pixel, const LocatorView& view,
                                             double now) {
  const PointerAim from = PencilAt(now);
  const PointerAim to = PlanRest(NormalisedFromPixel(pixel, view.width, view.height));
  script_ = MoveScript(from, to, options_.moveSeconds, options_.minTravelMm, truth_.Normal());
  scriptStart_ = now;
  restStart_ = now + options_.moveSeconds;
  Actions actions;
  actions.pointer = script_;
  return actions;
}

std::optional<Key> SimulatedUser::Press(Key key, double now) {
  // Only a repeat of the same key within keyRetrySeconds is held back; a different key goes out at
  // once.
  if (lastKey_ == key && now - lastKeyTime_ < options_.keyRetrySeconds) return std::nullopt;
  lastKey_ = key;
  lastKeyTime_ = now;
  return key;
}

SimulatedUser::Actions SimulatedUser::Observe(const LocatorView& view, double now) {
  Actions actions;
  if (!started_) {
    started_ = true;
    // The first look rests the pencil in front of the screen's middle, whatever the state.
    script_ = RestAt(PlanRest({0.5, 0.5}));
    scriptStart_ = now;
    actions.pointer = script_;
  }

  switch (view.state) {
    case LocatorScreenState::kReady:
      if (targetsVisited_ == 0) actions.key = Press(Key::kSpace, now);
      break;
    case LocatorScreenState::kLocating: {
      if (!view.marker) break;
      const Eigen::Vector2d seen = view.marker->centre;
      // A marker counts only once two locating looks in a row put it within 3 pixels, so a frame
      // caught mid-redraw moves nothing.
      const bool confirmed = pending_ && (seen - *pending_).norm() <= kSamePlacePixels;
      pending_ = seen;
      if (!confirmed) break;
      if (!aimed_ || (seen - *aimed_).norm() > kSamePlacePixels) {
        aimed_ = seen;
        ++targetsVisited_;
        patience_ = options_.stuckSeconds;
        actions = MoveTo(seen, view, now);
      } else if (now - restStart_ > patience_) {
        patience_ *= kPatienceGrowth;
        actions = MoveTo(seen, view, now);
      }
      break;
    }
    case LocatorScreenState::kMessage:
      // The long text after markers were followed, seen on two looks in a
      // row: the procedure is complete.
      if (targetsVisited_ > 0 && options_.finish != Finish::kStay && messageSeen_) {
        actions.key = Press(options_.finish == Finish::kSave ? Key::kReturn : Key::kEscape, now);
        // finished_ is set only when the key actually goes out.
        if (actions.key) finished_ = true;
      }
      break;
    default:
      break;
  }
  // Leaving the locating state breaks the run of sightings, so the next marker needs two new
  // looks.
  if (view.state != LocatorScreenState::kLocating) pending_.reset();
  messageSeen_ = view.state == LocatorScreenState::kMessage;
  return actions;
}

}  // namespace Tools
}  // namespace Vorn
