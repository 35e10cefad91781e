#include "tools/simulated_user/LocatorScreenReader.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>

namespace Vorn {
namespace Tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A disc is drawn 50 pixels across, plus its outline and smoothing.
constexpr int kDiscMinSpan = 44;
constexpr int kDiscMaxSpan = 58;
// A full disc fills pi / 4 of its box; a ring, a glyph or two touching
// circles fill much less.
constexpr double kDiscMinFill = 0.6;
constexpr double kRingInner = 6.0;
constexpr double kRingOuter = 20.0;

// The status text is centred 250 pixels above the middle, two lines of 36
// pixel type; the instructions block 100 pixels above the middle.
constexpr int kStatusAboveMiddle = 250;
constexpr int kStatusHalfBand = 70;
constexpr int kInstructionsTop = 175;     // above the middle
constexpr int kInstructionsBottom = 25;   // above the middle
constexpr int kInstructionsMinPixels = 600;
// Two lines of waiting text are about four times as wide as tall; every other
// status text at least eight times.
constexpr double kWaitingMaxAspect = 6.0;

struct Rgb {
  int r, g, b;
};

Rgb At(const QImage& image, int x, int y) {
  const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  return {qRed(p), qGreen(p), qBlue(p)};
}

bool IsWhite(Rgb c) { return std::min({c.r, c.g, c.b}) >= 235; }

// The marker's fill: grey from 153 in the middle towards 77 at its edge.
bool IsMarkerGrey(Rgb c) {
  const int high = std::max({c.r, c.g, c.b});
  const int low = std::min({c.r, c.g, c.b});
  const int mean = (c.r + c.g + c.b) / 3;
  return high - low <= 16 && mean >= 40 && mean <= 180;
}

// The dwell pie's fill: green from 255 in the middle towards 128 at its edge.
bool IsPieGreen(Rgb c) { return c.g >= 80 && c.r <= 60 && c.b <= 60; }

bool IsRed(Rgb c) { return c.r - std::max(c.g, c.b) >= 60; }

// A horizontal run of non-white pixels: row y, columns [x0, x1).
struct Run {
  int y;
  int x0;
  int x1;
  int32_t parent;  // union-find over runs; a root's parent is itself
};

struct Component {
  int left = 0, top = 0, right = -1, bottom = -1;
  int64_t count = 0;
  double sumX = 0, sumY = 0;
  std::vector<int32_t> runs;
};

int32_t Root(std::vector<Run>& runs, int32_t i) {
  while (runs[i].parent != i) {
    runs[i].parent = runs[runs[i].parent].parent;  // path halving
    i = runs[i].parent;
  }
  return i;
}

void Join(std::vector<Run>& runs, int32_t a, int32_t b) {
  a = Root(runs, a);
  b = Root(runs, b);
  if (a != b) runs[std::max(a, b)].parent = std::min(a, b);
}

// The 8-connected regions of non-white pixels, found from runs: one pass
// over the pixels, then work in proportion to the runs (a locator screen is
// mostly white). Every run's `parent` ends as the index of its component.
std::vector<Component> LabelComponents(const QImage& image, std::vector<Run>& runs,
                                       int64_t& whitePixels) {
  const int w = image.width(), h = image.height();
  runs.clear();
  whitePixels = 0;
  size_t previousRow = 0;  // first run of the row above
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const size_t rowStart = runs.size();
    for (int x = 0; x < w;) {
      if (IsWhite({qRed(line[x]), qGreen(line[x]), qBlue(line[x])})) {
        ++whitePixels;
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < w && !IsWhite({qRed(line[x]), qGreen(line[x]), qBlue(line[x])})) ++x;
      runs.push_back({y, x0, x, static_cast<int32_t>(runs.size())});
    }
    // Runs of the two rows touch when they overlap or meet at a corner.
    size_t above = previousRow;
    for (size_t i = rowStart; i < runs.size(); ++i) {
      while (above < rowStart && runs[above].x1 < runs[i].x0) ++above;
      for (size_t j = above; j < rowStart && runs[j].x0 <= runs[i].x1; ++j) {
        Join(runs, static_cast<int32_t>(i), static_cast<int32_t>(j));
      }
    }
    previousRow = rowStart;
  }

  std::vector<Component> components;
  std::vector<int32_t> componentOfRoot(runs.size(), -1);
  for (size_t i = 0; i < runs.size(); ++i) {
    const int32_t root = Root(runs, static_cast<int32_t>(i));
    if (componentOfRoot[root] < 0) {
      componentOfRoot[root] = static_cast<int32_t>(components.size());
      Component c;
      c.left = runs[i].x0;
      c.top = c.bottom = runs[i].y;
      c.right = runs[i].x1 - 1;
      components.push_back(c);
    }
    Component& c = components[componentOfRoot[root]];
    const Run& run = runs[i];
    const int length = run.x1 - run.x0;
    c.left = std::min(c.left, run.x0);
    c.right = std::max(c.right, run.x1 - 1);
    c.top = std::min(c.top, run.y);
    c.bottom = std::max(c.bottom, run.y);
    c.count += length;
    c.sumX += length * (run.x0 + run.x1) / 2.0;  // pixel centres x + 0.5
    c.sumY += length * (run.y + 0.5);
    c.runs.push_back(static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < runs.size(); ++i) runs[i].parent = componentOfRoot[Root(runs, static_cast<int32_t>(i))];
  return components;
}

bool LooksLikeDisc(const Component& c) {
  const int width = c.right - c.left + 1;
  const int height = c.bottom - c.top + 1;
  return width >= kDiscMinSpan && width <= kDiscMaxSpan && height >= kDiscMinSpan &&
         height <= kDiscMaxSpan && std::abs(width - height) <= 4 &&
         c.count >= kDiscMinFill * (kPi / 4) * width * height;
}

Disc ReadDisc(const QImage& image, const std::vector<Run>& runs, const Component& c) {
  Disc disc;
  disc.centre = {c.sumX / c.count, c.sumY / c.count};
  disc.diameter = 2 * std::sqrt(c.count / kPi);
  int64_t core = 0, inner = 0, markerLike = 0, ring = 0, green = 0;
  std::array<int64_t, 3> sum{};
  for (int32_t index : c.runs) {
    const Run& run = runs[index];
    for (int x = run.x0; x < run.x1; ++x) {
      const double r = std::hypot(x + 0.5 - disc.centre.x(), run.y + 0.5 - disc.centre.y());
      if (r > kRingOuter) continue;
      const Rgb colour = At(image, x, run.y);
      ++inner;
      markerLike += IsMarkerGrey(colour) || IsPieGreen(colour);
      if (r >= kRingInner) {
        ++ring;
        green += IsPieGreen(colour);
      } else {
        ++core;
        sum[0] += colour.r;
        sum[1] += colour.g;
        sum[2] += colour.b;
      }
    }
  }
  if (core > 0) {
    for (int i = 0; i < 3; ++i) disc.core[i] = static_cast<int>(sum[i] / core);
  }
  // Smoothed edges between the pie and the grey below it are neither.
  disc.marker = inner > 0 && markerLike >= 0.9 * inner;
  disc.pieFraction = ring > 0 ? static_cast<double>(green) / ring : 0.0;
  return disc;
}

// The box and colour of everything not white in the rows [top, bottom]
// outside discs.
struct Ink {
  std::optional<PixelBox> box;
  int64_t count = 0;
  int64_t red = 0;
};

Ink InkBetween(const QImage& image, const std::vector<Run>& runs, const std::vector<bool>& isDisc,
               int top, int bottom) {
  Ink ink;
  PixelBox box{image.width(), image.height(), -1, -1};
  for (const Run& run : runs) {
    if (run.y < top || run.y > bottom || isDisc[run.parent]) continue;
    ink.count += run.x1 - run.x0;
    for (int x = run.x0; x < run.x1; ++x) ink.red += IsRed(At(image, x, run.y));
    box.left = std::min(box.left, run.x0);
    box.right = std::max(box.right, run.x1 - 1);
    box.top = std::min(box.top, run.y);
    box.bottom = std::max(box.bottom, run.y);
  }
  if (ink.count > 0) ink.box = box;
  return ink;
}

}  // namespace

const char* ToString(LocatorScreenState state) {
  switch (state) {
    case LocatorScreenState::kNoWindow: return "no-window";
    case LocatorScreenState::kBlank: return "blank";
    case LocatorScreenState::kWaiting: return "waiting";
    case LocatorScreenState::kReady: return "ready";
    case LocatorScreenState::kLocating: return "locating";
    case LocatorScreenState::kMessage: return "message";
    case LocatorScreenState::kAlert: return "alert";
  }
  return "unknown";
}

LocatorView ReadLocatorScreen(const QImage& source) {
  LocatorView view;
  if (source.isNull()) return view;
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  view.width = image.width();
  view.height = image.height();
  const int64_t pixels = static_cast<int64_t>(view.width) * view.height;

  std::vector<Run> runs;
  int64_t white = 0;
  const std::vector<Component> components = LabelComponents(image, runs, white);
  if (white < pixels / 2) return view;  // kNoWindow

  std::vector<bool> isDisc(components.size(), false);
  int markers = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    if (!LooksLikeDisc(components[i])) continue;
    isDisc[i] = true;
    view.discs.push_back(ReadDisc(image, runs, components[i]));
    if (view.discs.back().marker) {
      ++markers;
      view.marker = view.discs.back();
    }
  }
  // Two markers at once (a frame caught half redrawn) say nothing certain.
  if (markers != 1) view.marker.reset();

  const int middle = view.height / 2;
  const int statusY = middle - kStatusAboveMiddle;
  const Ink status =
      InkBetween(image, runs, isDisc, statusY - kStatusHalfBand, statusY + kStatusHalfBand);
  view.statusText = status.box;
  view.statusRed = status.count > 0 && status.red * 10 >= status.count * 3;
  const Ink instructions = InkBetween(image, runs, isDisc, middle - kInstructionsTop,
                                      middle - kInstructionsBottom);

  if (instructions.count >= kInstructionsMinPixels && instructions.box &&
      instructions.box->Width() * 10 >= view.width * 3) {
    view.state = LocatorScreenState::kReady;
  } else if (view.statusText) {
    const double aspect =
        static_cast<double>(view.statusText->Width()) / std::max(1, view.statusText->Height());
    view.state = view.statusRed                  ? LocatorScreenState::kAlert
                 : aspect < kWaitingMaxAspect    ? LocatorScreenState::kWaiting
                                                 : LocatorScreenState::kMessage;
  } else if (view.marker) {
    view.state = LocatorScreenState::kLocating;
  } else {
    view.state = LocatorScreenState::kBlank;
  }
  return view;
}

bool ReadAlike(const LocatorView& a, const LocatorView& b) {
  constexpr double kDiscSlack = 1.5;
  constexpr int kTextSlack = 2;
  if (a.width != b.width || a.height != b.height || a.state != b.state ||
      a.discs.size() != b.discs.size() || a.statusText.has_value() != b.statusText.has_value() ||
      a.statusRed != b.statusRed) {
    return false;
  }
  // Discs are listed top row first; two at about the same height may come in
  // either order.
  std::vector<bool> matched(b.discs.size(), false);
  for (const Disc& disc : a.discs) {
    bool found = false;
    for (size_t j = 0; j < b.discs.size() && !found; ++j) {
      if (matched[j] || b.discs[j].marker != disc.marker ||
          (b.discs[j].centre - disc.centre).norm() > kDiscSlack) {
        continue;
      }
      matched[j] = found = true;
    }
    if (!found) return false;
  }
  if (a.statusText) {
    const PixelBox& p = *a.statusText;
    const PixelBox& q = *b.statusText;
    if (std::abs(p.left - q.left) > kTextSlack || std::abs(p.right - q.right) > kTextSlack ||
        std::abs(p.top - q.top) > kTextSlack || std::abs(p.bottom - q.bottom) > kTextSlack) {
      return false;
    }
  }
  return true;
}

bool RestingView::Take(const LocatorView& view) {
  if (!wanted_(view)) {
    previous_.reset();
    return false;
  }
  const bool resting = previous_ && ReadAlike(*previous_, view);
  previous_ = view;
  return resting;
}

std::string Describe(const LocatorView& view) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << ToString(view.state) << " " << view.width << "x" << view.height;
  for (const Disc& disc : view.discs) {
    out << ", " << (disc.marker ? "marker" : "circle") << " at " << disc.centre.x() << ","
        << disc.centre.y();
    if (disc.marker) out << " pie " << disc.pieFraction;
  }
  if (view.statusText) {
    const PixelBox& box = *view.statusText;
    out << ", " << (view.statusRed ? "red" : "black") << " status text " << box.left << ","
        << box.top << " to " << box.right << "," << box.bottom;
  }
  return out.str();
}

}  // namespace Tools
}  // namespace Vorn
