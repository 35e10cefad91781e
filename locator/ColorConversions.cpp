#include "locator/ColorConversions.h"

#include <algorithm>
#include <cmath>

void RgbToHsv(float r, float g, float b, float& h, float& s, float& v) {
  v = std::max(r, std::max(g, b));
  if (!(v > 0.0f)) {
    s = 0.0f;
    h = 0.0f;
    return;
  }
  const float delta = v - std::min(r, std::min(g, b));
  s = delta / v;
  if (delta == 0.0f) {
    // A grey has no hue; 0 keeps the value finite instead of 0/0.
    h = 0.0f;
    return;
  }
  if (r >= v) {
    h = 60.0f * ((g - b) / delta);
  } else if (g >= v) {
    h = 60.0f * ((b - r) / delta + 2.0f);
  } else {
    h = 60.0f * ((r - g) / delta + 4.0f);
  }
  if (h < 0.0f) h += 360.0f;
}

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b) {
  if (s <= 0.0f) {
    r = g = b = v;
    return;
  }
  const float p = v * (1.0f - s);
  if (h >= 360.0f) {
    r = v;
    g = p;
    b = p;
    return;
  }
  const float hf = h / 60.0f;
  // The sector is hf truncated towards zero. std::trunc keeps this defined for
  // hues far outside the int range; such hues land in the last sector anyway.
  const float whole = std::trunc(hf);
  const float f = hf - whole;
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  const int sector = (whole >= 0.0f && whole <= 4.0f) ? static_cast<int>(whole) : 5;
  switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}
