/*
 * Computes the pose of a simulated pointing tool from a list of timed steps. The constructor
 * clamps each step's times and sums them into the length of one pass. At then walks the steps with
 * the elapsed time, interpolating tip and aim point during a move and holding them afterwards.
 * Small vector helpers do the interpolation and normalisation.
 */
#include "tools/tracking_standin/PointerScript.h"

#include <algorithm>
#include <cmath>

namespace Vorn {
namespace Tools {
namespace {

Point3 Lerp(const Point3& a, const Point3& b, double s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

Point3 Scaled(const Point3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

Point3 Minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Point3 Towards(const Point3& from, const Point3& to) {
  Point3 d = Minus(to, from);
  double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The negated test also catches a NaN length, so a zero or invalid offset falls back to pointing
  // straight ahead.
  if (!(length > 0.0)) return {0.0, 0.0, -1.0};
  return Scaled(d, 1.0 / length);
}

}  // namespace

PointerScript::PointerScript(std::vector<Step> steps, bool loop) : m_steps(std::move(steps)), m_loop(loop) {
  for (Step& step : m_steps) {
    // Negative times become zero, so m_duration is a plain sum and At never subtracts a negative
    // span.
    step.holdSeconds = std::max(0.0, step.holdSeconds);
    step.moveSeconds = std::max(0.0, step.moveSeconds);
    m_duration += step.holdSeconds + step.moveSeconds;
  }
}

PointerScript PointerScript::Default() {
  const Point3 corner{-200.0, 50.0, -200.0};
  const Point3 tip{0.0, 180.0, 60.0};
  std::vector<Step> steps;
  steps.push_back({tip, {0.0, 175.0, -200.0}, 1.0, 0.5});
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Aim points are the centres of the grid cells: row 0, column 0 gives x = -200 + 400 * 0.5 /
      // 4 = -150 and y = 50 + 250 * 0.5 / 4 = 81.25.
      Point3 aim{corner.x + 400.0 * (column + 0.5) / 4.0, corner.y + 250.0 * (row + 0.5) / 4.0, corner.z};
      steps.push_back({tip, aim, 2.0, 0.5});
    }
  }
  return PointerScript(std::move(steps), true);
}

PointerPose PointerScript::At(double seconds) const {
  PointerPose pose;
  if (m_steps.empty()) {
    pose.tip = {0.0, 200.0, 0.0};
    pose.direction = {0.0, 0.0, -1.0};
    return pose;
  }
  // NaN, infinite and negative times all count as the start of the path.
  double t = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  if (m_duration > 0.0) {
    if (m_loop) {
      // Default's pass lasts 1.5 + 16 * 2.5 = 41.5 s, so t = 43 becomes 1.5. Step 0's move (0.5)
      // and hold (1.0) use that up, and step 1's move begins with s = 0. A zero duration skips
      // wrapping, and the loop below ends on the last step.
      t = std::fmod(t, m_duration);
    } else if (t >= m_duration) {
      const Step& last = m_steps.back();
      pose.tip = last.tip;
      pose.direction = Towards(last.tip, last.aim);
      return pose;
    }
  }
  for (size_t i = 0; i < m_steps.size(); ++i) {
    const Step& step = m_steps[i];
    // The first step moves from the last one when looping, else it starts
    // where it is.
    const Step& previous = i > 0 ? m_steps[i - 1] : (m_loop ? m_steps.back() : step);
    // t is never negative here, so this test holds only when moveSeconds is positive, which keeps
    // the division defined.
    if (t < step.moveSeconds) {
      double s = t / step.moveSeconds;
      pose.tip = Lerp(previous.tip, step.tip, s);
      Point3 aim = Lerp(previous.aim, step.aim, s);
      pose.direction = Towards(pose.tip, aim);
      // Velocity is constant over a move; while holding it stays at the pose's default of zero.
      pose.velocity = Scaled(Minus(step.tip, previous.tip), 1.0 / step.moveSeconds);
      return pose;
    }
    t -= step.moveSeconds;
    // The last step absorbs any leftover time, for example when a zero duration leaves t at or
    // beyond its hold.
    if (t < step.holdSeconds || i + 1 == m_steps.size()) {
      pose.tip = step.tip;
      pose.direction = Towards(step.tip, step.aim);
      return pose;
    }
    t -= step.holdSeconds;
  }
  return pose;
}

}  // namespace Tools
}  // namespace Vorn
