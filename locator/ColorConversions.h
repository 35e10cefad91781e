#ifndef LOCATOR_COLORCONVERSIONS_H
#define LOCATOR_COLORCONVERSIONS_H

// Conversions between the RGB and HSV colour models, in single precision.
// Red, green, blue, saturation and value lie in 0..1, hue is in degrees 0..360.
// Pure functions; any thread.

// v = max(r, g, b), s = (v - min) / v, hue from the dominant channel. Black and
// every grey (r = g = b) give hue 0 and saturation 0.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);

// Saturation 0 or less gives the grey (v, v, v); a hue of 360 or more gives
// the red end (v, p, p); otherwise the hue's 60-degree sector decides. Hues
// below 0 (or not a number) fall into the last sector.
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);

#endif  // LOCATOR_COLORCONVERSIONS_H
