#ifndef TOOLS_SIMULATED_USER_LOCATORSCREENREADER_H
#define TOOLS_SIMULATED_USER_LOCATORSCREENREADER_H

#include <Eigen/Core>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace Vorn {
namespace Tools {

// What the locator's window shows, as a person tells it apart at a glance.
enum class LocatorScreenState {
  kNoWindow,  // not the locator's white window (an X server's black root, say)
  kBlank,     // the white window with nothing recognisable on it
  kWaiting,   // a short black status text alone ("Waiting for data...")
  kReady,     // the status text above the instructions and their picture
  kLocating,  // one target marker and no status text
  kMessage,   // a long black status text (procedure complete, or a test
              // text), with or without pointer circles
  kAlert,     // a red status text (procedure failed, location not saved)
};

const char* ToString(LocatorScreenState state);

// A filled circle of the locator's size (50 pixels across): the target
// marker, a pointer circle, or the dwell pie drawn over the marker. Circles
// are told from text and from each other by the white around them: a circle
// that touches text or another circle is not found as one.
struct Disc {
  Eigen::Vector2d centre{0, 0};  // continuous pixel coordinates of the image
  double diameter = 0;           // of a disc with the same number of pixels
  std::array<int, 3> core{};     // mean red, green, blue within 6 pixels of the centre
  // The grey marker (grey 153 fading to the rim), possibly under the pie.
  bool marker = false;
  // Share of the disc's inner ring (6 to 20 pixels from the centre) that the
  // green dwell pie covers: about the pie's angle over 360 degrees.
  double pieFraction = 0;
};

// Left, top, right, bottom pixel (inclusive).
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

struct LocatorView {
  int width = 0;
  int height = 0;
  LocatorScreenState state = LocatorScreenState::kNoWindow;
  std::vector<Disc> discs;
  // The target marker, when exactly one disc is one.
  std::optional<Disc> marker;
  // Everything not white around the status text's place (250 pixels above the
  // middle), discs left out.
  std::optional<PixelBox> statusText;
  bool statusRed = false;
};

// Reads a screenshot of the screen the locator covers (its top-left pixel
// the window's top-left). The window's layout is fixed by its drawing code:
// status text centred 250 pixels above the middle, instructions 100 pixels
// above it, the picture below it, circles 50 pixels across with the marker
// grey (153, 153, 153) at its centre and the dwell pie green over it.
//
// Pure; any thread. About one pass over the pixels plus the non-white ones
// once more.
LocatorView ReadLocatorScreen(const QImage& image);

// Whether two readings show the same picture to a person: the same state,
// the same discs of the same kinds at the same places (within a pixel and a
// half) and the status text in the same box (within two pixels). The dwell
// pie's growth is not a difference. Two grabs a moment apart that read alike
// show the window at rest, not caught between two frames of a change.
bool ReadAlike(const LocatorView& a, const LocatorView& b);

// Watches grabs taken one after another for the window at rest in a view
// that satisfies `wanted`: two grabs in a row that satisfy it and read alike.
// Not synchronised; one thread.
class RestingView {
 public:
  explicit RestingView(std::function<bool(const LocatorView&)> wanted) : wanted_(std::move(wanted)) {}

  // The next grab's reading; true when it and the one before satisfy
  // `wanted` and read alike.
  bool Take(const LocatorView& view);
  // The last reading satisfied `wanted`: the next grab may confirm it.
  bool Pending() const { return previous_.has_value(); }

 private:
  std::function<bool(const LocatorView&)> wanted_;
  std::optional<LocatorView> previous_;  // the last reading, when it satisfied `wanted`
};

// One line for a failure message: the state, each disc's centre and kind,
// the status text's box.
std::string Describe(const LocatorView& view);

}  // namespace Tools
}  // namespace Vorn

#endif  // TOOLS_SIMULATED_USER_LOCATORSCREENREADER_H
