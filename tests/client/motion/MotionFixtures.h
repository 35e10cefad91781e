#ifndef TESTS_CLIENT_MOTION_MOTIONFIXTURES_H
#define TESTS_CLIENT_MOTION_MOTIONFIXTURES_H

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "DataStructures/Vorn.pb.h"
#include "client/Frame.h"
#include "client/internal/testing/MakeFrame.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace VornTest {

// A 3 x 3 rotation, row-major.
using RowMajor = std::array<double, 9>;

constexpr RowMajor kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline RowMajor RotationAboutZ(double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

inline RowMajor Diagonal(double x, double y, double z) { return {x, 0, 0, 0, y, 0, 0, 0, z}; }

// Column k of the wire matrix is column k of `r`.
inline void SetRotation(Vorn::Message::MatrixD* m, const RowMajor& r) {
  Vorn::Message::VectorD* columns[3] = {m->mutable_column1(), m->mutable_column2(), m->mutable_column3()};
  for (int k = 0; k < 3; ++k) {
    columns[k]->set_x(r[0 * 3 + k]);
    columns[k]->set_y(r[1 * 3 + k]);
    columns[k]->set_z(r[2 * 3 + k]);
  }
}

// The accumulated motion of a frame or hand. No rotation: the accumulator is
// absent on the wire (all zeros).
struct Accumulators {
  std::array<double, 3> translation{};
  const RowMajor* rotation = &kIdentity;
  double logScale = 0.0;
};

inline void SetMotion(Vorn::Message::Frame& frame, const Accumulators& a) {
  frame.mutable_translation()->set_x(a.translation[0]);
  frame.mutable_translation()->set_y(a.translation[1]);
  frame.mutable_translation()->set_z(a.translation[2]);
  if (a.rotation != nullptr) {
    SetRotation(frame.mutable_rotation(), *a.rotation);
  } else {
    frame.clear_rotation();
  }
  frame.set_scale(a.logScale);
}

inline void SetMotion(Vorn::Message::Hand& hand, const Accumulators& a) {
  hand.mutable_translation()->set_x(a.translation[0]);
  hand.mutable_translation()->set_y(a.translation[1]);
  hand.mutable_translation()->set_z(a.translation[2]);
  if (a.rotation != nullptr) {
    SetRotation(hand.mutable_rotation(), *a.rotation);
  } else {
    hand.clear_rotation();
  }
  hand.set_scale(a.logScale);
}

// A frame with the given accumulated motion (identity rotation unless said
// otherwise) and no hands.
inline Vorn::Frame MotionFrame(int64_t id, int64_t timestampMicroseconds, const Accumulators& motion = {}) {
  Vorn::Tools::FrameMessageBuilder builder(id, timestampMicroseconds);
  SetMotion(builder.frame(), motion);
  Vorn::Message::Frame message = builder.Build();
  return Vorn::MakeFrame(std::move(message));
}

// A frame of the accelerating scene the history tests use: frame n at
// n * 0.1 s, translated by n^2 / 10 mm along x, so the speed between frames n
// and n - 10 is 2n - 10 mm/s.
inline Vorn::Frame HistoryLike(int64_t id) {
  const double x = static_cast<double>(id * id) / 10.0;
  return MotionFrame(id, id * 100'000, {{x, 0, 0}});
}

}  // namespace VornTest

#endif  // TESTS_CLIENT_MOTION_MOTIONFIXTURES_H
