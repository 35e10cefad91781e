// The interaction box: normalising device points into the box and back,
// clamping (NaN included), private copies per handle, and the text form.
#include <cmath>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::Vector3;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

using InteractionBoxes = VornTest::LocalLinkControllerTest;

void ExpectVector(const Vector3& actual, float x, float y, float z, const char* what) {
  EXPECT_FLOAT_EQ(actual.x, x) << what;
  EXPECT_FLOAT_EQ(actual.y, y) << what;
  EXPECT_FLOAT_EQ(actual.z, z) << what;
}

TEST_F(InteractionBoxes, NormalizeAndDenormalize) {
  // With centre (0, 200, 0) and size 200 on each axis, a point normalises to (p - centre) / size +
  // 0.5.
  const Frame frame = Make(FrameMessageBuilder(1).InteractionBox(Xyz{0, 200, 0}, Xyz{200, 200, 200}));
  const Vorn::InteractionBox box = frame.GetInteractionBox();
  ASSERT_TRUE(box.IsValid());
  ExpectVector(box.GetCenter(), 0, 200, 0, "centre");
  EXPECT_EQ(box.GetSizeX() + box.GetSizeY() + box.GetSizeZ(), 600.0f);

  struct Case {
    Vector3 point;
    bool clamp;
    Vector3 expected;
  };
  // For example, x 150 gives 150 / 200 + 0.5 = 1.25 unclamped and 1 clamped; x -300 gives -1; a
  // NaN clamps to 0.
  const Case cases[] = {
      {Vector3(0, 200, 0), true, Vector3(0.5f, 0.5f, 0.5f)},
      {Vector3(150, 200, 0), false, Vector3(1.25f, 0.5f, 0.5f)},
      {Vector3(150, 200, 0), true, Vector3(1, 0.5f, 0.5f)},
      {Vector3(-100, 100, 100), true, Vector3(0, 0, 1)},
      {Vector3(-300, 0, NAN), true, Vector3(0, 0, 0)},
      {Vector3(-300, 0, 0), false, Vector3(-1, -0.5f, 0.5f)},
  };
  for (const Case& c : cases) {
    const Vector3 n = box.Normalize(c.point, c.clamp);
    ExpectVector(n, c.expected.x, c.expected.y, c.expected.z, c.point.ToString().c_str());
  }
  // Without clamping a NaN coordinate passes through.
  EXPECT_TRUE(std::isnan(box.Normalize(Vector3(NAN, 0, 0), false).x));

  // Denormalising maps back as (n - 0.5) * size + centre: 0 gives -100 in x and z and 100 in y,
  // and values beyond 1 land outside the box.
  ExpectVector(box.Denormalize(Vector3(0, 0, 0)), -100, 100, -100, "low corner");
  ExpectVector(box.Denormalize(Vector3(0.5f, 1, 1.25f)), 0, 300, 150, "beyond the box");
  const Vector3 back = box.Denormalize(box.Normalize(Vector3(37, 123, -45), false));
  ExpectVector(back, 37, 123, -45, "round trip");
}

TEST_F(InteractionBoxes, AZeroExtentClampsToTheFaces) {
  const Frame frame = Make(FrameMessageBuilder(1).InteractionBox(Xyz{0, 200, 0}, Xyz{0, 200, 200}));
  const Vorn::InteractionBox box = frame.GetInteractionBox();
  // With an x size of 0 the division gives NaN at the centre, +inf above it and -inf below;
  // clamping turns these into 0, 1 and 0.
  EXPECT_EQ(box.Normalize(Vector3(0, 200, 0)).x, 0.0f) << "0/0 is NaN, clamped to 0";
  EXPECT_EQ(box.Normalize(Vector3(1, 200, 0)).x, 1.0f) << "+inf clamps to 1";
  EXPECT_EQ(box.Normalize(Vector3(-1, 200, 0)).x, 0.0f);
  EXPECT_TRUE(std::isinf(box.Normalize(Vector3(1, 200, 0), false).x));
}

TEST_F(InteractionBoxes, EveryHandleFromAFrameOwnsACopy) {
  Vorn::InteractionBox kept;
  {
    const Frame frame = Make(FrameMessageBuilder(1).InteractionBox(Xyz{0, 200, 0}, Xyz{200, 200, 200}));
    const Vorn::InteractionBox first = frame.GetInteractionBox();
    const Vorn::InteractionBox copy = first;
    EXPECT_TRUE(first == copy);
    // Each GetInteractionBox call makes a new copy, so its handle is unequal to an earlier one;
    // copying a handle shares the same copy.
    EXPECT_FALSE(first == frame.GetInteractionBox()) << "separate calls give separate copies";
    kept = first;
  }
  // The kept box still prints its values after the frame is gone because it owns its copy.
  EXPECT_EQ(kept.ToString(), "Interaction Box: (0, 200, 0) (200, 200, 200)");
  // A frame with no box data gives the invalid box.
  EXPECT_EQ(Make(FrameMessageBuilder(2)).GetInteractionBox().ToString(), "Invalid Interaction Box");
}

}  // namespace
