#include "tools/simulated_user/LocatorScreenReader.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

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

struct Component {
  int left, top, right, bottom;
  int64_t count = 0;
  double sumX = 0, sumY = 0;
};

// Labels the 8-connected regions of non-white pixels. labels[i] is the
// component index + 1 of pixel i, 0 for white.
std::vector<Component> LabelComponents(const QImage& image, std::vector<int32_t>& labels,
                                       int64_t& whitePixels) {
  const int w = image.width(), h = image.height();
  labels.assign(static_cast<size_t>(w) * h, 0);
  std::vector<uint8_t> solid(static_cast<size_t>(w) * h, 0);
  whitePixels = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool white = IsWhite(At(image, x, y));
      solid[static_cast<size_t>(y) * w + x] = white ? 0 : 1;
      whitePixels += white;
    }
  }
  std::vector<Component> components;
  std::vector<int32_t> stack;
  for (int start = 0; start < w * h; ++start) {
    if (!solid[start] || labels[start] != 0) continue;
    const int32_t label = static_cast<int32_t>(components.size()) + 1;
    Component c{start % w, start / w, start % w, start / w};
    labels[start] = label;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % w, y = i / w;
      c.left = std::min(c.left, x);
      c.right = std::max(c.right, x);
      c.top = std::min(c.top, y);
      c.bottom = std::max(c.bottom, y);
      ++c.count;
      c.sumX += x + 0.5;
      c.sumY += y + 0.5;
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= h) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          if (nx < 0 || nx >= w) continue;
          const int j = ny * w + nx;
          if (solid[j] && labels[j] == 0) {
            labels[j] = label;
            stack.push_back(j);
          }
        }
      }
    }
    components.push_back(c);
  }
  return components;
}

bool LooksLikeDisc(const Component& c) {
  const int width = c.right - c.left + 1;
  const int height = c.bottom - c.top + 1;
  return width >= kDiscMinSpan && width <= kDiscMaxSpan && height >= kDiscMinSpan &&
         height <= kDiscMaxSpan && std::abs(width - height) <= 4 &&
         c.count >= kDiscMinFill * (kPi / 4) * width * height;
}

Disc ReadDisc(const QImage& image, const std::vector<int32_t>& labels, int32_t label,
              const Component& c) {
  const int w = image.width();
  Disc disc;
  disc.centre = {c.sumX / c.count, c.sumY / c.count};
  disc.diameter = 2 * std::sqrt(c.count / kPi);
  int64_t core = 0, inner = 0, markerLike = 0, ring = 0, green = 0;
  std::array<int64_t, 3> sum{};
  for (int y = c.top; y <= c.bottom; ++y) {
    for (int x = c.left; x <= c.right; ++x) {
      if (labels[static_cast<size_t>(y) * w + x] != label) continue;
      const double r = std::hypot(x + 0.5 - disc.centre.x(), y + 0.5 - disc.centre.y());
      if (r > kRingOuter) continue;
      const Rgb colour = At(image, x, y);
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

Ink InkBetween(const QImage& image, const std::vector<int32_t>& labels,
               const std::vector<bool>& isDisc, int top, int bottom) {
  const int w = image.width();
  Ink ink;
  PixelBox box{w, image.height(), -1, -1};
  top = std::max(top, 0);
  bottom = std::min(bottom, image.height() - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < w; ++x) {
      const int32_t label = labels[static_cast<size_t>(y) * w + x];
      if (label == 0 || isDisc[label - 1]) continue;
      ++ink.count;
      ink.red += IsRed(At(image, x, y));
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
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

  std::vector<int32_t> labels;
  int64_t white = 0;
  const std::vector<Component> components = LabelComponents(image, labels, white);
  if (white < pixels / 2) return view;  // kNoWindow

  std::vector<bool> isDisc(components.size(), false);
  int markers = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    if (!LooksLikeDisc(components[i])) continue;
    isDisc[i] = true;
    view.discs.push_back(ReadDisc(image, labels, static_cast<int32_t>(i) + 1, components[i]));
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
      InkBetween(image, labels, isDisc, statusY - kStatusHalfBand, statusY + kStatusHalfBand);
  view.statusText = status.box;
  view.statusRed = status.count > 0 && status.red * 10 >= status.count * 3;
  const Ink instructions = InkBetween(image, labels, isDisc, middle - kInstructionsTop,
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

}  // namespace Tools
}  // namespace Vorn
