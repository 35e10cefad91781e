#ifndef CLIENT_ELEMENTRECORDS_H
#define CLIENT_ELEMENTRECORDS_H

#include <cstdint>
#include <utility>

#include "client/FrameInternalRecords.h"
#include "client/Vector3d.h"

// Double-precision records of pointables, hands and bases that the message
// converters fill and read. The frame model keeps its own records of hands and
// pointables; nothing in the library reads these. Plain values: no locking.

namespace Vorn {

struct PointableRecord {
  Vector3d position;
  Vector3d direction;
  Vector3d velocity;
  int32_t id = 0;
  int32_t handId = 0;
  double measureA = 0.0;
  double measureB = 0.0;
  bool tool = false;
  double measureC = 0.0;
  int32_t stateCode = 0;
  Vector3d secondPosition;
};

struct HandRecord {
  Vector3d position;
  Vector3d direction;
  Vector3d velocity;
  Vector3d vectorA;
  SphereRecord sphere;
  int32_t id = 0;
};

struct Basis3DRecord {
  bool flagA = false;
  bool flagB = false;
  Vector3d vectorA;
  Vector3d vectorB;
  Vector3d vectorC;
  Vector3d vectorD;
  float measure = 0.0f;
  int32_t value = 0;
};

struct Basis2DRecord {
  std::pair<double, double> pairA{0.0, 0.0};
  std::pair<double, double> pairB{0.0, 0.0};
  std::pair<double, double> pairC{0.0, 0.0};
};

}  // namespace Vorn

#endif  // CLIENT_ELEMENTRECORDS_H
