#include "client/internal/MotionModel.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "client/internal/FrameImplementation.h"
#include "client/internal/HandImplementation.h"
#include "client/internal/LinkController.h"

namespace Vorn {
namespace {

// The classifier's constants. Single precision, as the model was fitted.
constexpr float kClassCentres[3][3] = {
    {418.298f, 24.8549f, 20.141f},   // translation
    {225.264f, 240.536f, 107.695f},  // rotation
    {93.3594f, 35.3875f, 238.611f},  // scale
};

// Row-major. The translation matrix is not quite symmetric (its (0, 2) and
// (2, 0) entries differ in the last digit); it is kept as fitted.
constexpr float kClassMatrices[3][3][3] = {
    {{2.94128e-05f, 5.60524e-06f, -1.00169e-05f},
     {5.60524e-06f, 6.56354e-04f, -5.84808e-04f},
     {-1.0017e-05f, -5.84808e-04f, 9.51004e-04f}},
    {{1.77845e-04f, -7.64341e-05f, 5.53718e-06f},
     {-7.64341e-05f, 1.02002e-04f, -3.54288e-05f},
     {5.53718e-06f, -3.54288e-05f, 1.66783e-04f}},
    {{1.17625e-04f, -1.0988e-04f, 2.93749e-05f},
     {-1.0988e-04f, 1.44395e-03f, -1.54041e-04f},
     {2.93749e-05f, -1.54041e-04f, 8.09593e-05f}},
};

// Rows: translation, rotation and scale speed; columns: the three classes.
constexpr float kScoreWeights[3][3] = {
    {0.0588f, -0.0563f, -0.0863f},
    {-0.0331f, 0.1524f, -0.0269f},
    {-0.0219f, -0.0924f, 0.1169f},
};

constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMicrosecondsToSeconds = 0.000001f;
// Below this, 2 x (1 - the smallest closeness) means the features lie far
// from every class.
constexpr float kFarFromEveryClass = 0.15f;

// Differences of ids and timestamps wrap instead of overflowing: the service
// never sends values where that matters, but a hostile or corrupt frame must
// not reach undefined behaviour.
int64_t WrappingDifference(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

const FrameImplementation& ImplementationOf(const Frame& frame) {
  return *static_cast<const FrameImplementation*>(frame.GetImplementation());
}

bool IsValidFrame(const Frame& frame) { return frame.GetId() != -1; }

RotationAccumulator RotationOf(const Message::Frame& message) {
  // An absent matrix reads as all zeros (the wire defaults).
  const Message::MatrixD& m = message.rotation();
  const Message::VectorD* columns[3] = {&m.column1(), &m.column2(), &m.column3()};
  RotationAccumulator r{};
  for (int k = 0; k < 3; ++k) {
    r[0 * 3 + k] = columns[k]->x();
    r[1 * 3 + k] = columns[k]->y();
    r[2 * 3 + k] = columns[k]->z();
  }
  return r;
}

float Cosine(const Matrix& m) { return (m.xAxis.x + m.yAxis.y + m.zAxis.z - 1.0f) * 0.5f; }

// A cosine that rounding has pushed just outside [-1, 1] is taken as the
// bound; anything further out is left for acos to turn into NaN.
float IntoCosineRange(float c) {
  if (c > 1.0f && c - 1.0f <= 0.000001f) return 1.0f;
  if (c < -1.0f && -1.0f - c <= 0.000001f) return -1.0f;
  return c;
}

Vector3 AxisComponents(const Matrix& m) {
  return Vector3(m.zAxis.y - m.yAxis.z, m.xAxis.z - m.zAxis.x, m.yAxis.x - m.xAxis.y);
}

double LengthOf(const Vector3& v) {
  const double x = v.x, y = v.y, z = v.z;
  return std::sqrt(x * x + y * y + z * z);
}

// The history frame at `index`, or null past the end.
const Frame* HistoryAt(const std::vector<Frame>& history, std::size_t index) {
  return index < history.size() ? &history[index] : nullptr;
}

bool IsValidEntry(const Frame* frame) { return frame != nullptr && IsValidFrame(*frame); }

// The smallest index whose frame has an id <= `id`, scanning while frames are
// valid and newer; stops at the first invalid frame (or the end).
std::size_t FirstAtOrBefore(const std::vector<Frame>& history, int64_t id) {
  std::size_t i = 0;
  while (i < history.size()) {
    const int64_t found = history[i].GetId();
    if (found == -1 || found <= id) break;
    ++i;
  }
  return i;
}

}  // namespace

Matrix RelativeRotation(const RotationAccumulator& a, const RotationAccumulator& b) {
  float e[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int j = 0; j < 3; ++j) sum += a[i * 3 + j] * b[k * 3 + j];
      e[i][k] = static_cast<float>(sum);
    }
  }
  return Matrix(Vector3(e[0][0], e[1][0], e[2][0]), Vector3(e[0][1], e[1][1], e[2][1]),
                Vector3(e[0][2], e[1][2], e[2][2]), Vector3());
}

Vector3 FrameRotationAxis(const Matrix& relative) {
  const float c = Cosine(relative);
  if (c < -0.999999f || c > 1.000001f) return Vector3();
  const double vx = static_cast<double>(relative.zAxis.y) - relative.yAxis.z;
  const double vy = static_cast<double>(relative.xAxis.z) - relative.zAxis.x;
  const double vz = static_cast<double>(relative.yAxis.x) - relative.xAxis.y;
  const double s = vx * vx + vy * vy + vz * vz;
  if (!(s > 0.0)) return Vector3();
  const double k = 1.0 / std::sqrt(s);
  return Vector3(static_cast<float>(vx * k), static_cast<float>(vy * k), static_cast<float>(vz * k));
}

float FrameRotationAngle(const Matrix& relative) {
  const float c = Cosine(relative);
  if (std::fabs(c - 1.0f) < 0.000001f) return 0.0f;
  return std::acos(IntoCosineRange(c));
}

Vector3 HandRotationAxis(const Matrix& relative) {
  const float c = Cosine(relative);
  if (c < -1.0f + 0.000001f || c > 1.0f + 0.000001f) return Vector3();
  return AxisComponents(relative).Normalized();
}

float HandRotationAngle(const Matrix& relative) {
  const float c = Cosine(relative);
  if (c < -1.0f + 0.000001f || c > 1.0f + 0.000001f) return 0.0f;
  return std::acos(IntoCosineRange(c));
}

float ProjectionOnto(const Vector3& axis, const Vector3& unit) {
  const Vector3 a = axis.Normalized();
  return static_cast<float>(static_cast<double>(a.x) * unit.x + static_cast<double>(a.y) * unit.y +
                            static_cast<double>(a.z) * unit.z);
}

Vector3 FrameTranslation(const Frame& frame, const Frame& since) {
  if (!IsValidFrame(frame) || !IsValidFrame(since)) return Vector3();
  const Message::VectorD& a = ImplementationOf(frame).GetMessage().translation();
  const Message::VectorD& b = ImplementationOf(since).GetMessage().translation();
  return Vector3(static_cast<float>(a.x() - b.x()), static_cast<float>(a.y() - b.y()),
                 static_cast<float>(a.z() - b.z()));
}

Matrix FrameRotationMatrix(const Frame& frame, const Frame& since) {
  if (!IsValidFrame(frame) || !IsValidFrame(since)) return Matrix::Identity();
  return RelativeRotation(RotationOf(ImplementationOf(frame).GetMessage()),
                          RotationOf(ImplementationOf(since).GetMessage()));
}

float FrameScaleFactor(const Frame& frame, const Frame& since) {
  if (!IsValidFrame(frame) || !IsValidFrame(since)) return 1.0f;
  return static_cast<float>(
      std::exp(ImplementationOf(frame).GetMessage().scale() - ImplementationOf(since).GetMessage().scale()));
}

Vector3 HandTranslation(const HandImplementation& hand, const HandImplementation& since) {
  return Vector3(static_cast<float>(hand.translation[0] - since.translation[0]),
                 static_cast<float>(hand.translation[1] - since.translation[1]),
                 static_cast<float>(hand.translation[2] - since.translation[2]));
}

Matrix HandRotationMatrix(const HandImplementation& hand, const HandImplementation& since) {
  return RelativeRotation(hand.rotation, since.rotation);
}

float HandScaleFactor(const HandImplementation& hand, const HandImplementation& since) {
  return static_cast<float>(std::exp(hand.scale - since.scale));
}

MotionTriple ComputeMotionFeatures(const Frame& frame, const Frame& since,
                                   const std::vector<Frame>& history) {
  const int64_t frameId = frame.GetId();
  int64_t sinceId = since.GetId();
  // Pairs closer than four frames apart are too short to measure speed.
  if (WrappingDifference(frameId, sinceId) <= 3) sinceId = WrappingDifference(frameId, 4);

  const std::size_t i = FirstAtOrBefore(history, frameId);
  const std::size_t j = FirstAtOrBefore(history, sinceId);

  float sums[3] = {0.0f, 0.0f, 0.0f};
  int pairs = 6;
  for (int k = 0; k < 6; ++k) {
    const Frame* p = HistoryAt(history, i + static_cast<std::size_t>(k));
    const Frame* q = HistoryAt(history, j + static_cast<std::size_t>(k));
    if (!IsValidEntry(p) || !IsValidEntry(q)) {
      if (k > 0) {
        pairs = k;
        break;
      }
      // Not in the history: measure the one pair the caller gave.
      p = &frame;
      q = &since;
    }

    const double translation = LengthOf(FrameTranslation(*p, *q));
    // Both frames are valid here, so the angle rule applies.
    const float rotation = FrameRotationAngle(FrameRotationMatrix(*p, *q)) * kDegreesPerRadian;
    const float logScale = std::log(FrameScaleFactor(*p, *q));
    const float dt =
        static_cast<float>(WrappingDifference(p->GetTimestamp(), q->GetTimestamp())) * kMicrosecondsToSeconds;

    // dt = 0 gives infinite or undefined speeds; the gate and the finiteness
    // test of the softmax turn those into (0, 0, 0).
    sums[0] += static_cast<float>(translation) / dt;
    sums[1] += rotation / dt;
    sums[2] += std::fabs(logScale) * 100.0f / dt;
  }
  const float n = static_cast<float>(pairs);
  return MotionTriple{sums[0] / n, sums[1] / n, sums[2] / n};
}

float MotionClassCloseness(MotionClass cls, const MotionTriple& features) {
  const float(&centre)[3] = kClassCentres[cls];
  const float(&m)[3][3] = kClassMatrices[cls];
  const float d[3] = {centre[0] - features[0], centre[1] - features[1], centre[2] - features[2]};
  float q = 0.0f;
  for (int r = 0; r < 3; ++r) {
    q += d[r] * (m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2]);
  }
  return std::atan(std::sqrt(q)) / kPi + 0.5f;
}

MotionTriple MotionProbabilitiesFromFeatures(const MotionTriple& x) {
  float nearest = MotionClassCloseness(kTranslationClass, x);
  for (MotionClass cls : {kRotationClass, kScaleClass}) {
    const float k = MotionClassCloseness(cls, x);
    if (k < nearest) nearest = k;
  }
  if (2.0f * (1.0f - nearest) < kFarFromEveryClass) return MotionTriple{};

  float scores[3];
  for (int c = 0; c < 3; ++c) {
    scores[c] = x[0] * kScoreWeights[0][c] + x[1] * kScoreWeights[1][c] + x[2] * kScoreWeights[2][c];
  }
  float largest = scores[0];
  if (scores[1] > largest) largest = scores[1];
  if (scores[2] > largest) largest = scores[2];
  float e[3];
  float sum = 0.0f;
  for (int c = 0; c < 3; ++c) {
    e[c] = std::exp(scores[c] - largest);
    sum += e[c];
  }
  // NaN fails both comparisons.
  if (!(sum <= FLT_MAX && sum >= -FLT_MAX)) return MotionTriple{};
  return MotionTriple{e[0] / sum, e[1] / sum, e[2] / sum};
}

MotionTriple ComputeFrameMotionProbabilities(const Frame& frame, const Frame& since) {
  // One snapshot: frames arriving during the walk must not shift the pairs.
  const std::vector<Frame> history = LinkController::Local().GetHistorySnapshot();
  return MotionProbabilitiesFromFeatures(ComputeMotionFeatures(frame, since, history));
}

}  // namespace Vorn
