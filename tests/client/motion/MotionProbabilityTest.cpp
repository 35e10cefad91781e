// The motion classifier: closeness to the class centres, the far-from-every-
// class gate and the softmax; features averaged over history pairs, the
// single-pair fallback, the four-frame minimum span and the per-frame cache.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "client/Frame.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/MotionModel.h"
#include "tests/client/motion/MotionFixtures.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::MotionTriple;
using VornTest::Accumulators;
using VornTest::MotionFrame;

using VornTest::HistoryLike;

class MotionProbabilities : public VornTest::LocalLinkControllerTest {
 protected:
  // A history of frames `oldest`..20 (index 0 the newest) of the scene of
  // HistoryLike.
  static void FillHistory(int64_t oldest) {
    Reset();
    for (int64_t id = oldest; id <= 20; ++id) Peer().PushHistoryFront(HistoryLike(id));
  }
};

MotionTriple ProbabilitiesOf(const Frame& frame, const Frame& since) {
  return {frame.GetTranslationProbability(since), frame.GetRotationProbability(since),
          frame.GetScaleProbability(since)};
}

void ExpectTriple(const MotionTriple& actual, const MotionTriple& expected, float tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

const std::map<int64_t, std::array<float, 3>>& CacheOf(const Frame& frame) {
  return static_cast<Vorn::FrameImplementation*>(frame.GetImplementation())->MotionCache();
}

TEST(MotionClassifier, ClosenessGateAndSoftmax) {
  EXPECT_EQ(Vorn::MotionClassCloseness(Vorn::kTranslationClass, {418.298f, 24.8549f, 20.141f}), 0.5f);
  EXPECT_EQ(Vorn::MotionClassCloseness(Vorn::kScaleClass, {93.3594f, 35.3875f, 238.611f}), 0.5f);

  struct Case {
    const char* name;
    MotionTriple features;
    MotionTriple closeness;
    MotionTriple probabilities;
  };
  const Case cases[] = {
      {"at the translation centre", {418.298f, 24.8549f, 20.141f}, {0.5f, 0.92528963f, 0.91164124f},
       {1.0f, 2.9929094e-20f, 8.3465089e-26f}},
      {"at rest: equal scores", {0, 0, 0}, {0.8695619f, 0.88505304f, 0.87090397f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"far from every class", {5000, 0, 0}, {0.9872048f, 0.99510646f, 0.9939906f}, {0, 0, 0}},
      {"mixed motion", {60, 40, 60}, {0.86562204f, 0.847078f, 0.84146816f}, {0.5256444f, 0.01278951f, 0.46156606f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int cls = 0; cls < 3; ++cls) {
      EXPECT_NEAR(Vorn::MotionClassCloseness(static_cast<Vorn::MotionClass>(cls), c.features), c.closeness[cls],
                  1e-6f);
    }
    const MotionTriple p = Vorn::MotionProbabilitiesFromFeatures(c.features);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.probabilities[i], 1e-6f * (1.0f + c.probabilities[i]));
    // Relative agreement for the tiny ones too.
    for (int i = 0; i < 3; ++i) {
      if (c.probabilities[i] > 0.0f) {
        EXPECT_NEAR(p[i] / c.probabilities[i], 1.0f, 1e-3f);
      }
    }
  }
}

TEST(MotionClassifier, NonFiniteFeaturesGiveZero) {
  const float inf = INFINITY;
  for (const MotionTriple& x : {MotionTriple{inf, 0, 0}, MotionTriple{NAN, NAN, NAN}, MotionTriple{-inf, 0, 0},
                                MotionTriple{0, NAN, 0}}) {
    const MotionTriple p = Vorn::MotionProbabilitiesFromFeatures(x);
    EXPECT_EQ(p, (MotionTriple{0, 0, 0})) << x[0] << ' ' << x[1] << ' ' << x[2];
  }
}

// One pair, one second apart, with nothing of either frame in the history.
TEST_F(MotionProbabilities, ASinglePairOutsideTheHistory) {
  const Frame since = MotionFrame(1, 0);
  struct Case {
    const char* name;
    Accumulators motion;
    MotionTriple features;
    MotionTriple probabilities;
  };
  const VornTest::RowMajor turned = VornTest::RotationAboutZ(40);
  const Case cases[] = {
      {"at rest", {}, {0, 0, 0}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"moving, turning and growing", {{60, 0, 0}, &turned, 0.6}, {60, 40, 60}, {0.525645f, 0.012790f, 0.461566f}},
      {"shrinking counts like growing", {{60, 0, 0}, &turned, -0.6}, {60, 40, 60}, {0.525645f, 0.012790f, 0.461566f}},
      {"far too fast", {{5000, 0, 0}}, {5000, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = MotionFrame(10, 1'000'000, c.motion);
    ExpectTriple(Vorn::ComputeMotionFeatures(frame, since, {}), c.features, 1e-4f);
    ExpectTriple(ProbabilitiesOf(frame, since), c.probabilities, 2e-5f);
  }
}

TEST_F(MotionProbabilities, AveragesUpToSixHistoryPairs) {
  struct Case {
    const char* name;
    int64_t oldest;  // 0: empty history
    MotionTriple features;
    MotionTriple probabilities;
  };
  const Case cases[] = {
      {"six pairs: 30, 28, ... 20 mm/s", 5, {25, 0, 0}, {0.923482f, 0.051969f, 0.024549f}},
      {"the history runs out after three pairs", 8, {28, 0, 0}, {0.946034f, 0.037693f, 0.016273f}},
      {"empty history: the pair itself", 0, {30, 0, 0}, {0.957379f, 0.030302f, 0.012320f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.oldest > 0) {
      FillHistory(c.oldest);
    } else {
      Reset();
    }
    // Fresh frames with the ids of history frames: the walk finds their places
    // in the history by id.
    const Frame frame = HistoryLike(20);
    const Frame since = HistoryLike(10);
    ExpectTriple(Vorn::ComputeMotionFeatures(frame, since, Vorn::LinkController::Local().GetHistorySnapshot()),
                 c.features, 1e-4f);
    ExpectTriple(ProbabilitiesOf(frame, since), c.probabilities, 2e-5f);
  }
}

TEST_F(MotionProbabilities, ShortSpansReachFourFramesBackAndCacheUnderTheAskedId) {
  FillHistory(5);
  const Frame frame = HistoryLike(20);
  const Frame since18 = HistoryLike(18);
  const Frame since16 = HistoryLike(16);

  // Pairs (20 - k, 16 - k): 36, 34, ... 26 mm/s.
  const MotionTriple expected = {0.9621495f, 0.02714166f, 0.01070884f};
  ExpectTriple(ProbabilitiesOf(frame, since18), expected, 2e-5f);
  ASSERT_EQ(CacheOf(frame).size(), 1u);
  EXPECT_EQ(CacheOf(frame).count(18), 1u);

  // Another frame gets the same pairs; since 16 is cached on its own.
  const Frame again = HistoryLike(20);
  EXPECT_EQ(ProbabilitiesOf(again, since16), ProbabilitiesOf(frame, since18));
  EXPECT_EQ(CacheOf(again).count(16), 1u);

  // Cached by the since frame's id alone: once the history is gone, another
  // frame with id 18 still reads the first result.
  Reset();
  const Frame unrelated18 = MotionFrame(18, 0, {{-300, 7, 7}});
  EXPECT_EQ(ProbabilitiesOf(frame, unrelated18), ProbabilitiesOf(again, since16));
  // Not cached: the single pair (frame, since 16) is now measured.
  const MotionTriple single = ProbabilitiesOf(HistoryLike(20), since16);
  ExpectTriple(single, Vorn::MotionProbabilitiesFromFeatures({36, 0, 0}), 1e-6f);
  EXPECT_NE(single, expected);
}

TEST_F(MotionProbabilities, EqualTimestampsGiveZeroAndAreCached) {
  const Frame since = MotionFrame(1, 5000);
  const Frame moved = MotionFrame(10, 5000, {{10, 0, 0}});
  ExpectTriple(ProbabilitiesOf(moved, since), {0, 0, 0}, 0.0f);
  EXPECT_EQ(CacheOf(moved).count(1), 1u);
}

}  // namespace
