/*
 * Checks the HSV and RGB conversions three ways: against tables of known colours, against tables
 * of greys and hues outside 0 to 360, and by converting there and back. Hue is in degrees;
 * saturation and value are in 0 to 1. Each table row is converted alone and compared component by
 * component with a small tolerance. The round trip sweeps hue in 7.5 degree steps across all six
 * sectors at several saturations and values.
 */
#include "locator/ColorConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Rgb { float r, g, b; };
struct Hsv { float h, s, v; };

TEST(ColorConversions, HsvToRgbOfKnownColours) {
  // Each row pairs an input colour with the exact output the conversion must give.
  struct Row { Hsv in; Rgb out; };
  const Row rows[] = {
      {{0, 0.75f, 1}, {1, 0.25f, 0.25f}},
      {{120, 1, 1}, {0, 1, 0}},
      {{240, 1, 1}, {0, 0, 1}},
      {{60, 1, 0.5f}, {0.5f, 0.5f, 0}},
      {{300, 1, 1}, {1, 0, 1}},
      {{330, 1, 1}, {1, 0, 0.5f}},
      {{360, 1, 1}, {1, 0, 0}},      // the red end
      {{725, 0.5f, 1}, {1, 0.5f, 0.5f}},
      {{45, 0, 0.4f}, {0.4f, 0.4f, 0.4f}},  // no saturation: grey
      // Hues below 0 are outside the domain; the formulas still give defined
      // numbers, even far outside the int range.
      {{-30, 1, 1}, {1, -0.5f, 0}},  // just below 0: sector 0
      {{-90, 1, 1}, {1, 0, 1.5f}},   // below -60: the last sector
      {{-1e30f, 1, 1}, {1, 0, 1}},
  };
  for (const Row& row : rows) {
    // Zero-initialised, so any component the call leaves unwritten reads as 0.
    Rgb out{};
    HsvToRgb(row.in.h, row.in.s, row.in.v, out.r, out.g, out.b);
    // The trace attaches the input to any failing EXPECT below it in this iteration.
    SCOPED_TRACE(testing::Message() << "h " << row.in.h << " s " << row.in.s
                                    << " v " << row.in.v);
    EXPECT_NEAR(out.r, row.out.r, 1e-6);
    EXPECT_NEAR(out.g, row.out.g, 1e-6);
    EXPECT_NEAR(out.b, row.out.b, 1e-6);
  }
}

TEST(ColorConversions, RgbToHsvOfKnownColoursAndGreys) {
  struct Row { Rgb in; Hsv out; };
  const Row rows[] = {
      {{1, 0.25f, 0.25f}, {0, 0.75f, 1}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},  // a grey has hue 0, never NaN
      {{1, 1, 1}, {0, 0, 1}},
      {{1, 0, 0.5f}, {330, 1, 1}},
      {{0, 0.5f, 1}, {210, 1, 1}},
  };
  for (const Row& row : rows) {
    Hsv out{};
    RgbToHsv(row.in.r, row.in.g, row.in.b, out.h, out.s, out.v);
    SCOPED_TRACE(testing::Message() << "rgb " << row.in.r << " " << row.in.g
                                    << " " << row.in.b);
    // Hue is measured in degrees, so its tolerance is looser than that of the 0 to 1 components.
    EXPECT_NEAR(out.h, row.out.h, 1e-4);
    EXPECT_NEAR(out.s, row.out.s, 1e-6);
    EXPECT_NEAR(out.v, row.out.v, 1e-6);
  }
}

TEST(ColorConversions, RoundTripAcrossEveryHueSector) {
  for (float h = 0; h < 360; h += 7.5f) {
    for (float s : {0.2f, 0.75f, 1.0f}) {
      for (float v : {0.3f, 1.0f}) {
        Rgb rgb{};
        HsvToRgb(h, s, v, rgb.r, rgb.g, rgb.b);
        Hsv back{};
        RgbToHsv(rgb.r, rgb.g, rgb.b, back.h, back.s, back.v);
        SCOPED_TRACE(testing::Message() << "h " << h << " s " << s << " v " << v);
        // The hue difference is wrapped into [-180, 180) so that 0 and 360 count as equal. For
        // example, back.h 359.999 with h 0 gives fmod(899.999, 360) = 179.999, and subtracting 180
        // leaves -0.001.
        EXPECT_NEAR(std::fmod(back.h + 360.0f - h + 180.0f, 360.0f) - 180.0f, 0, 1e-3);
        EXPECT_NEAR(back.s, s, 1e-5);
        EXPECT_NEAR(back.v, v, 1e-6);
      }
    }
  }
}

}  // namespace
