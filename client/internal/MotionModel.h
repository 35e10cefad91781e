#ifndef CLIENT_INTERNAL_MOTIONMODEL_H
#define CLIENT_INTERNAL_MOTIONMODEL_H

#include <array>
#include <vector>

#include "client/Frame.h"
#include "client/Matrix.h"
#include "client/Vector3.h"

namespace Vorn {

class HandImplementation;

// Motion between two frames, or of a hand between two frames, and the small
// fixed model that classifies recent motion into translation, rotation and
// scaling.
//
// Every frame and hand carries accumulated motion: a translation, a 3 x 3
// rotation and a log scale. The motion since another frame is the difference
// of these accumulators. The classifier averages translation, rotation and
// scale speed over up to six pairs of history frames, measures how close that
// feature vector lies to three class centres and turns linear scores into
// three probabilities.
//
// Precision follows the service's model exactly: differences and products of
// the accumulators in double, rounded to float; angles, closeness and the
// softmax in single precision. Nothing here fails: invalid inputs give the
// zero vector, the identity, 0 or 1 as documented per function.
//
// Threads: every function only reads frames, which are immutable once
// published; the history is read through one snapshot taken under the link
// controller's history lock. No lock of this module is held while calling
// out. Callers cache results themselves (FrameImplementation and
// HandImplementation).

// Translation, rotation and scale, in this order: a feature vector (mm/s,
// degrees/s, hundredths of log scale per second) or three probabilities.
using MotionTriple = std::array<float, 3>;

enum MotionClass { kTranslationClass = 0, kRotationClass = 1, kScaleClass = 2 };

// A rotation accumulator: row-major 3 x 3, column k the k-th wire vector.
using RotationAccumulator = std::array<double, 9>;

// The rotation of `a` relative to `b`: entry (i, k) of A·Bᵀ, accumulated in
// double and rounded to float; axis k of the result is column k. Origin zero.
Matrix RelativeRotation(const RotationAccumulator& a, const RotationAccumulator& b);

// Axis and angle of a relative rotation. c = (trace - 1) / 2.
//
// Frame rule: axis zero when c lies outside [-0.999999, 1.000001]; angle 0
// when |c - 1| < 1e-6, else acos(c). Hand rule: axis as for frames; angle 0
// when c < -1 + 1e-6 or c > 1 + 1e-6, else acos(c) (so a half-turn of a hand
// reads as 0). In both rules a c that rounding has pushed outside [-1, 1] by
// at most 1e-6 is taken as the bound, so rounding never gives NaN; a c
// further outside still gives NaN under the frame rule.
//
// The axis is (M.z.y - M.y.z, M.x.z - M.z.x, M.y.x - M.x.y) scaled to unit
// length: for a rotation by +θ about z it reads (0, 0, -1). Zero when that
// vector has no length.
Vector3 FrameRotationAxis(const Matrix& relative);
float FrameRotationAngle(const Matrix& relative);
Vector3 HandRotationAxis(const Matrix& relative);
float HandRotationAngle(const Matrix& relative);

// The cosine between `axis` and the unit vector `unit`: the dot product of
// axis.Normalized() with it (0 for a zero axis).
float ProjectionOnto(const Vector3& axis, const Vector3& unit);

// Frame motion of `frame` since `since`. Both count as valid when neither id
// is -1; otherwise these return (0, 0, 0), the identity, 0 and 1.
Vector3 FrameTranslation(const Frame& frame, const Frame& since);
Matrix FrameRotationMatrix(const Frame& frame, const Frame& since);
float FrameScaleFactor(const Frame& frame, const Frame& since);

// Hand motion of `hand` since the same hand `since` in another frame (the
// caller has found it). Translation, relative rotation and exp of the scale
// difference.
Vector3 HandTranslation(const HandImplementation& hand, const HandImplementation& since);
Matrix HandRotationMatrix(const HandImplementation& hand, const HandImplementation& since);
float HandScaleFactor(const HandImplementation& hand, const HandImplementation& since);

// The averaged speeds of `frame` since `since` over up to six pairs of
// `history` (newest first, as LinkController::GetHistorySnapshot gives it).
// When `since` is at most three frames older, the pairs start four frames back
// instead. When the frames cannot be found in the history the single pair
// (frame, since) is used. Both frames must be valid.
MotionTriple ComputeMotionFeatures(const Frame& frame, const Frame& since,
                                   const std::vector<Frame>& history);

// How close `features` lie to the centre of class `cls`: 0.5 at the centre,
// towards 1 far from it.
float MotionClassCloseness(MotionClass cls, const MotionTriple& features);

// The three probabilities for a feature vector: (0, 0, 0) when the features
// lie far from every class or when the softmax is not finite.
MotionTriple MotionProbabilitiesFromFeatures(const MotionTriple& features);

// Features from the local host's history (one snapshot), then probabilities.
// Uncached; both frames must be valid.
MotionTriple ComputeFrameMotionProbabilities(const Frame& frame, const Frame& since);

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_MOTIONMODEL_H
