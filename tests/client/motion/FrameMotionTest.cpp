// Motion between two frames and of a hand between two frames: translation,
// relative rotation with its axis and angle, scale factor; the rounding band
// around the angle rules; the defaults for invalid frames and absent hands.
#include <cmath>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/HandImplementation.h"
#include "tests/client/motion/MotionFixtures.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::Hand;
using Vorn::Matrix;
using Vorn::Vector3;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;
using VornTest::Accumulators;
using VornTest::MotionFrame;
using VornTest::RowMajor;

using FrameMotion = VornTest::LocalLinkControllerTest;
using HandMotion = VornTest::LocalLinkControllerTest;

// The default tolerance of 0 turns each EXPECT_NEAR into an exact comparison.
void ExpectVector(const Vector3& actual, float x, float y, float z, float tolerance = 0.0f) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

void ExpectIdentity(const Matrix& m, float tolerance = 0.0f) {
  ExpectVector(m.xAxis, 1, 0, 0, tolerance);
  ExpectVector(m.yAxis, 0, 1, 0, tolerance);
  ExpectVector(m.zAxis, 0, 0, 1, tolerance);
  // The origin is always compared exactly, whatever tolerance the axes get.
  ExpectVector(m.origin, 0, 0, 0);
}

// A frame holding hand 3 with the given hand accumulators; the frame's own
// motion is the identity at rest.
Frame FrameWithHand(int64_t id, int64_t timestamp, const Accumulators& hand, int32_t handId = 3) {
  FrameMessageBuilder builder(id, timestamp);
  // Gives the frame an identity rotation, zero translation and log scale 0, so only the hand
  // moves.
  VornTest::SetMotion(builder.frame(), Accumulators{});
  builder.Hand(handId, Xyz{0, 200, 0});
  // The hand just added is the frame's only one, so it sits at index 0. The hand must be added
  // before this line reaches it.
  VornTest::SetMotion(*builder.frame().mutable_hands(0), hand);
  Vorn::Message::Frame message = builder.Build();
  return Vorn::MakeFrame(std::move(message));
}

TEST_F(FrameMotion, TenDegreesAboutZWithTranslationAndScale) {
  const RowMajor rotated = VornTest::RotationAboutZ(10);
  // The last field is the log of the scale, so ln 2 here gives a scale factor of 2 against s's log
  // scale of 0.
  const Frame f = MotionFrame(2, 1000, {{10.5, -2, 3}, &rotated, std::log(2.0)});
  const Frame s = MotionFrame(1, 0, {{0.5, 1, 3}, &VornTest::kIdentity, 0.0});

  // Translation is f's accumulator minus s's: (10.5 - 0.5, -2 - 1, 3 - 3) = (10, -3, 0).
  ExpectVector(f.GetTranslation(s), 10, -3, 0);
  const Matrix m = f.GetRotationMatrix(s);
  // The x axis is column 0 of the row-major rotation, (cos 10°, sin 10°, 0).
  ExpectVector(m.xAxis, 0.9848077f, 0.1736482f, 0, 1e-7f);
  ExpectVector(m.yAxis, -0.1736482f, 0.9848077f, 0, 1e-7f);
  ExpectVector(m.zAxis, 0, 0, 1);
  ExpectVector(m.origin, 0, 0, 0);
  // 0.17453293 is 10 degrees in radians. This unsigned angle stays positive in both directions.
  EXPECT_NEAR(f.GetRotationAngle(s), 0.17453293f, 1e-6f);
  // The axis reads against the rotation's sense: +10 degrees about z gives -z.
  ExpectVector(f.GetRotationAxis(s), 0, 0, -1);
  // Measured about an axis, the angle is signed, and the axis length does not matter. About +z
  // (length 5) it is negative because the rotation axis reads as -z. About x the projected
  // rotation is 0.
  EXPECT_NEAR(f.GetRotationAngle(s, Vector3(0, 0, 5)), -0.17453293f, 1e-6f);
  EXPECT_NEAR(f.GetRotationAngle(s, Vector3(1, 0, 0)), 0.0f, 1e-7f);
  EXPECT_FLOAT_EQ(f.GetScaleFactor(s), 2.0f);

  // The other way round everything is inverted.
  ExpectVector(s.GetTranslation(f), -10, 3, 0);
  ExpectVector(s.GetRotationMatrix(f).xAxis, 0.9848077f, -0.1736482f, 0, 1e-7f);
  ExpectVector(s.GetRotationAxis(f), 0, 0, 1);
  EXPECT_NEAR(s.GetRotationAngle(f), 0.17453293f, 1e-6f);
  EXPECT_FLOAT_EQ(s.GetScaleFactor(f), 0.5f);
}

TEST_F(FrameMotion, DegenerateAndInvalidFrames) {
  const RowMajor rotated = VornTest::RotationAboutZ(10);
  const Frame f = MotionFrame(2, 1000, {{10.5, -2, 3}, &rotated, 0.7});
  const Frame still = MotionFrame(3, 1000, {{1, 2, 3}, &VornTest::kIdentity, 0.7});
  // A null rotation clears the accumulator on the wire, leaving an all-zero matrix rather than the
  // identity.
  const Frame unrotated = MotionFrame(4, 2000, {{}, nullptr, 0.0});

  {
    SCOPED_TRACE("a frame since itself");
    ExpectVector(f.GetTranslation(f), 0, 0, 0);
    ExpectIdentity(f.GetRotationMatrix(f), 1e-7f);
    EXPECT_EQ(f.GetRotationAngle(f), 0.0f);
    EXPECT_EQ(f.GetScaleFactor(f), 1.0f);
    // A rotation with no turn has no defined axis and reports the zero vector.
    ExpectVector(still.GetRotationAxis(still), 0, 0, 0);
  }
  {
    SCOPED_TRACE("a frame without a rotation: an all-zero accumulator, 120 degrees");
    const Matrix m = unrotated.GetRotationMatrix(still);
    ExpectVector(m.xAxis, 0, 0, 0);
    ExpectVector(m.yAxis, 0, 0, 0);
    ExpectVector(m.zAxis, 0, 0, 0);
    // A zero matrix has trace 0, and the expected value matches cos = (trace - 1) / 2 = -0.5,
    // which is 120 degrees.
    EXPECT_FLOAT_EQ(unrotated.GetRotationAngle(still), 2.0943952f);
    ExpectVector(unrotated.GetRotationAxis(still), 0, 0, 0);
  }
  {
    SCOPED_TRACE("an invalid frame on either side");
    const Frame invalid;
    // The same defaults must hold with the invalid frame on either side.
    for (const auto& [a, b] : {std::pair<Frame, Frame>{f, invalid}, std::pair<Frame, Frame>{invalid, f}}) {
      ExpectVector(a.GetTranslation(b), 0, 0, 0);
      ExpectIdentity(a.GetRotationMatrix(b));
      ExpectVector(a.GetRotationAxis(b), 0, 0, 0);
      EXPECT_EQ(a.GetRotationAngle(b), 0.0f);
      EXPECT_EQ(a.GetRotationAngle(b, Vector3(0, 0, 1)), 0.0f);
      EXPECT_EQ(a.GetScaleFactor(b), 1.0f);
      EXPECT_EQ(a.GetTranslationProbability(b), 0.0f);
      EXPECT_EQ(a.GetRotationProbability(b), 0.0f);
      EXPECT_EQ(a.GetScaleProbability(b), 0.0f);
    }
    // When either frame is invalid, no probability result is stored in f's motion cache.
    EXPECT_TRUE(static_cast<Vorn::FrameImplementation*>(f.GetImplementation())->MotionCache().empty());
  }
}

// The cosine of a relative rotation is built from float-rounded entries and
// can land a few ulps outside [-1, 1]: the angle stays a number there.
TEST_F(FrameMotion, AnglesNearTheCosineBoundsAreNumbers) {
  const float pi = 3.1415927f;
  struct Case {
    const char* name;
    RowMajor rotation;
    float frameAngle;  // NaN: the frame rule gives NaN
    float handAngle;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Diagonals of 1.0000004 push the cosine a few ulps past ±1, which is tolerated. 1.00001 and 1.1
  // go well past and give NaN by the frame rule. The hand rule gives 0 for every case here except
  // ninety degrees.
  const Case cases[] = {
      {"no rotation, rounded above 1", VornTest::Diagonal(1.0000004, 1.0000004, 1.0000004), 0.0f, 0.0f},
      {"half-turn, rounded below -1", VornTest::Diagonal(-1.0000004, -1.0000004, 1.0000004), pi, 0.0f},
      {"exact half-turn: a hand reads it as 0", VornTest::RotationAboutZ(180), pi, 0.0f},
      {"well past -1 stays undefined for frames", VornTest::Diagonal(-1.1, -1.1, 1.1), nan, 0.0f},
      {"well past 1", VornTest::Diagonal(1.00001, 1.00001, 1.00001), nan, 0.0f},
      {"ninety degrees", VornTest::RotationAboutZ(90), pi / 2, pi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only f carries the rotation. s is at rest with the identity, so the relative rotation is
    // c.rotation itself.
    const Frame f = MotionFrame(2, 1000, {{}, &c.rotation, 0.0});
    const Frame s = MotionFrame(1, 0);
    if (std::isnan(c.frameAngle)) {
      EXPECT_TRUE(std::isnan(f.GetRotationAngle(s)));
    } else {
      EXPECT_NEAR(f.GetRotationAngle(s), c.frameAngle, 1e-6f);
    }
    // The same rotation is put on hand 3 while both frames stay at rest, so the hand rule sees
    // exactly the matrix the frame rule saw.
    const Frame hf = FrameWithHand(2, 1000, {{}, &c.rotation, 0.0});
    const Frame hs = FrameWithHand(1, 0, {});
    EXPECT_NEAR(hf.GetHand(3).GetRotationAngle(hs), c.handAngle, 1e-6f);
  }
  // Outside the cosine's range the axis is zero by both rules.
  const RowMajor halfTurn = VornTest::Diagonal(-1.0000004, -1.0000004, 1.0000004);
  // In the frame-rule rounding case the angle is pi, but the axis is still zero.
  ExpectVector(MotionFrame(2, 1000, {{}, &halfTurn, 0.0}).GetRotationAxis(MotionFrame(1, 0)), 0, 0, 0);
  ExpectVector(FrameWithHand(2, 1000, {{}, &halfTurn, 0.0}).GetHand(3).GetRotationAxis(FrameWithHand(1, 0, {})), 0,
               0, 0);
}

TEST_F(HandMotion, ComesFromTheHandsOwnAccumulators) {
  const RowMajor rotated = VornTest::RotationAboutZ(-30);
  // The frames themselves do not move; only the hand does.
  const Frame f = FrameWithHand(20, 1'000'000, {{5, 6, -7}, &rotated, std::log(3.0)});
  const Frame s = FrameWithHand(10, 0, {{1, 1, 1}, &VornTest::kIdentity, 0.0});
  const Hand hand = f.GetHand(3);

  ExpectVector(f.GetTranslation(s), 0, 0, 0);
  // The hand's translation is (5 - 1, 6 - 1, -7 - 1) = (4, 5, -8), while the frames themselves did
  // not move.
  ExpectVector(hand.GetTranslation(s), 4, 5, -8);
  const Matrix m = hand.GetRotationMatrix(s);
  // -30 degrees gives an x axis of (cos 30°, -sin 30°, 0). By the opposite-sense rule the axis
  // then reads as +z.
  ExpectVector(m.xAxis, 0.8660254f, -0.5f, 0, 1e-7f);
  ExpectVector(m.yAxis, 0.5f, 0.8660254f, 0, 1e-7f);
  ExpectVector(hand.GetRotationAxis(s), 0, 0, 1, 1e-7f);
  // 0.5235988 is 30 degrees in radians, and it turns negative when measured about -z.
  EXPECT_NEAR(hand.GetRotationAngle(s), 0.5235988f, 1e-6f);
  EXPECT_NEAR(hand.GetRotationAngle(s, Vector3(0, 0, -2)), -0.5235988f, 1e-6f);
  // The hand's log scale ln 3 against 0 gives a factor of 3.
  EXPECT_FLOAT_EQ(hand.GetScaleFactor(s), 3.0f);

  // Hand probabilities are those of the whole frame's motion.
  EXPECT_EQ(hand.GetTranslationProbability(s), f.GetTranslationProbability(s));
  EXPECT_EQ(hand.GetRotationProbability(s), f.GetRotationProbability(s));
  EXPECT_EQ(hand.GetScaleProbability(s), f.GetScaleProbability(s));
  // The frames are at rest, so all three classes score equally and each gets 1/3.
  EXPECT_NEAR(hand.GetTranslationProbability(s), 1.0f / 3.0f, 1e-6f);
  const auto* record = static_cast<const Vorn::HandImplementation*>(hand.GetImplementation());
  // The result is cached on the hand under the since frame's id, 10.
  EXPECT_EQ(record->motionCache.count(10), 1u);
}

TEST_F(HandMotion, AHandMissingOnEitherSideHasNoMotion) {
  const RowMajor rotated = VornTest::RotationAboutZ(-30);
  const Frame f = FrameWithHand(20, 1'000'000, {{5, 6, -7}, &rotated, 1.0});
  // This frame holds hand 4 rather than 3, so hand 3 is absent from the since frame.
  const Frame otherHand = FrameWithHand(10, 0, {}, /*handId=*/4);
  struct Case {
    const char* name;
    Hand hand;
    Frame since;
  };
  const Case cases[] = {
      {"absent from the since frame", f.GetHand(3), otherHand},
      {"invalid since frame", f.GetHand(3), Frame()},
      {"invalid hand", Hand(), f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVector(c.hand.GetTranslation(c.since), 0, 0, 0);
    ExpectIdentity(c.hand.GetRotationMatrix(c.since));
    ExpectVector(c.hand.GetRotationAxis(c.since), 0, 0, 0);
    EXPECT_EQ(c.hand.GetRotationAngle(c.since), 0.0f);
    EXPECT_EQ(c.hand.GetRotationAngle(c.since, Vector3(0, 0, 1)), 0.0f);
    EXPECT_EQ(c.hand.GetScaleFactor(c.since), 1.0f);
    EXPECT_EQ(c.hand.GetTranslationProbability(c.since), 0.0f);
    EXPECT_EQ(c.hand.GetRotationProbability(c.since), 0.0f);
    EXPECT_EQ(c.hand.GetScaleProbability(c.since), 0.0f);
  }
  const auto* record = static_cast<const Vorn::HandImplementation*>(f.GetHand(3).GetImplementation());
  // None of the three failing cases stores anything in the hand's motion cache.
  EXPECT_TRUE(record->motionCache.empty());
}

}  // namespace
