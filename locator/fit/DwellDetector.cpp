/*
 * Turns a stream of pointables into dwell events and, at the end of a dwell, into the pointer to
 * record. Update feeds the half-second speed window and moves between waiting for motion, idle and
 * dwelling; only frames while dwelling reach the six running medians. TakePointer reads the
 * medians and clears them, and AwaitMotion blocks a new dwell until the mean speed rises above 100
 * mm/s. Manual switching keeps its own process-wide memory of the last pointer, apart from any
 * detector.
 */
#include "locator/fit/DwellDetector.h"

#include <cmath>
#include <limits>

namespace {

// Elapsed seconds as a pie angle. A device clock that jumps during a dwell can
// make the product huge; converting an out-of-range double to int is undefined.
int SpanAngle(double elapsedSeconds) {
  // The negated comparisons also send NaN to the int maximum. Example: 0.5 s gives 0.5 * 5760 =
  // 2880, half a pie.
  const double angle = elapsedSeconds * DwellDetector::kFullCircle;
  if (!(angle < static_cast<double>(std::numeric_limits<int>::max())))
    return std::numeric_limits<int>::max();
  if (!(angle > static_cast<double>(std::numeric_limits<int>::min())))
    return std::numeric_limits<int>::min();
  return static_cast<int>(angle);
}

bool IsUsableDirection(const Eigen::Vector3d& d) {
  const double length = d.norm();
  return std::isfinite(length) && length > 0;
}

}  // namespace

bool IsFinitePointer(const Eigen::Vector3d& tip, const Eigen::Vector3d& direction,
                     const Eigen::Vector3d& velocity) {
  return tip.allFinite() && direction.allFinite() && velocity.allFinite();
}

void DwellDetector::BeginLocating() {
  ResetDwell();
  awaitMotion_ = true;
}

void DwellDetector::ResetDwell() {
  for (RunningMedian& m : medians_) m.Clear();
  dwelling_ = false;
}

void DwellDetector::AddSpeed(double time, const Eigen::Vector3d& velocity) {
  speed_.Add(velocity.norm(), time);
}

DwellDetector::Step DwellDetector::Update(double time, const Eigen::Vector3d& tip,
                                          const Eigen::Vector3d& direction,
                                          const Eigen::Vector3d& velocity, int dataCounter) {
  if (!IsFinitePointer(tip, direction, velocity) || !std::isfinite(time))
    return {Action::kIgnored, 0};

  speed_.Add(velocity.norm(), time);
  const double mean = speed_.Mean();

  if (awaitMotion_) {
    if (mean > kEndWaitAbove) awaitMotion_ = false;
    // The frame that ends the wait does not start a dwell; that needs the mean to fall below 50
    // mm/s on a later frame.
    return {};
  }
  if (!dwelling_) {
    if (mean < kStartDwellBelow) {
      dwelling_ = true;
      // The start frame adds no median sample; collection begins on the next frame.
      dwellStartTime_ = time;
    }
    return {};
  }

  const double values[6] = {tip.x(), tip.y(), tip.z(), direction.x(), direction.y(), direction.z()};
  // Samples are pushed before the break check, and a break clears them again through ResetDwell.
  for (int i = 0; i < 6; ++i) medians_[i].Push(values[i]);

  if (mean > kBreakDwellAbove) {
    ResetDwell();
    return {Action::kReset, 0};
  }
  const double elapsed = time - dwellStartTime_;
  // Both conditions must hold: at 1.2 s elapsed with only 15 consecutive frames the result is
  // kSetSpan with 6912, and the dwell goes on until the counter reaches 20.
  if (dataCounter >= kMinConsecutiveFrames && elapsed >= kDwellSeconds) return {Action::kRecord, 0};
  return {Action::kSetSpan, SpanAngle(elapsed)};
}

std::optional<DwellDetector::Pointer> DwellDetector::TakePointer(
    const Eigen::Vector3d& currentTip, const Eigen::Vector3d& currentDirection) {
  Pointer pointer{currentTip, currentDirection};
  // All six medians are pushed together, so the tip x count stands for all of them.
  if (medians_[0].Count() > 0) {
    pointer.tip = {medians_[0].Median(), medians_[1].Median(), medians_[2].Median()};
    const Eigen::Vector3d d(medians_[3].Median(), medians_[4].Median(), medians_[5].Median());
    // Componentwise medians of unit vectors can cancel to zero (pointing that
    // flipped sides during the rest); fall back to the latest direction then.
    if (IsUsableDirection(d)) pointer.direction = d * (1.0 / d.norm());
  }
  // The medians are cleared even when no pointer is returned below.
  ResetDwell();
  if (!pointer.tip.allFinite() || !IsUsableDirection(pointer.direction)) return std::nullopt;
  return pointer;
}

namespace {

struct ManualSwitchMemory {
  Eigen::Vector3d tip{0, 0, 0};
  Eigen::Vector3d direction{0, 0, 1};
};

// A function-local static, created on first use and shared by every caller for the life of the
// process.
ManualSwitchMemory& SwitchMemory() {
  static ManualSwitchMemory memory;
  return memory;
}

// "Differs in at least one coordinate", with a NaN coordinate counting as
// different: the negation of componentwise equality.
bool DiffersSomewhere(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return a.x() != b.x() || a.y() != b.y() || a.z() != b.z();
}

}  // namespace

bool ManualSwitchAllowed(int dataCounter, const Eigen::Vector3d& currentTip,
                         const Eigen::Vector3d& currentDirection) {
  const ManualSwitchMemory& memory = SwitchMemory();
  return dataCounter >= DwellDetector::kMinConsecutiveFrames &&
         DiffersSomewhere(currentTip, memory.tip) &&
         DiffersSomewhere(currentDirection, memory.direction);
}

void RememberManualSwitch(const Eigen::Vector3d& tip, const Eigen::Vector3d& direction) {
  ManualSwitchMemory& memory = SwitchMemory();
  memory.tip = tip;
  memory.direction = direction;
}
