#ifndef TOOLS_TRACKING_STANDIN_POINTERSCRIPT_H
#define TOOLS_TRACKING_STANDIN_POINTERSCRIPT_H

#include <vector>

namespace Vorn {
namespace Tools {

// A point or vector in device millimetres.
struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The simulated pointing tool at one moment: where its tip is, the unit
// direction it points in, and how fast the tip moves (mm/s).
struct PointerPose {
  Point3 tip;
  Point3 direction;
  Point3 velocity;
};

// The path of the simulated pointing tool: a list of steps, each a tip
// position and a point the tool aims at. The tool moves from the previous
// step's tip and aim point to the step's own in `moveSeconds` (tip and aim
// point both along straight lines, at constant speed), then rests there for
// `holdSeconds`. At every moment the tool's ray from its tip along its
// direction passes through the current aim point. An aim point equal to the
// tip points the tool straight ahead (0, 0, -1).
//
// Immutable; any thread.
class PointerScript {
 public:
  struct Step {
    Point3 tip;
    Point3 aim;
    double holdSeconds = 1.0;
    double moveSeconds = 0.0;
  };

  // Without steps the tool rests at (0, 200, 0) pointing ahead. With `loop`,
  // the path starts again after the last step (moving from it to the first);
  // otherwise the tool stays at the last step.
  explicit PointerScript(std::vector<Step> steps = {}, bool loop = true);

  // Rests a second at the middle of a 400 x 250 mm screen whose bottom-left
  // corner is (-200, 50, -200), then aims at a 4 x 4 grid on it, two seconds
  // each, moving half a second between them, from a tip in front of it.
  static PointerScript Default();

  PointerPose At(double seconds) const;

  // One pass over all steps.
  double Duration() const { return m_duration; }

  const std::vector<Step>& Steps() const { return m_steps; }
  bool Loops() const { return m_loop; }

 private:
  std::vector<Step> m_steps;
  bool m_loop;
  double m_duration = 0.0;
};

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_TRACKING_STANDIN_POINTERSCRIPT_H
