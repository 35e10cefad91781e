#ifndef CLIENT_FRAMEINTERNALRECORDS_H
#define CLIENT_FRAMEINTERNALRECORDS_H

#include <cstddef>
#include <cstdint>

#include "client/Vector3d.h"

// Plain records of a frame's internal data. The message converters fill them
// from the frame message's element lists; the frame's internal accessors cache
// them. Plain values: no locking, concurrent reads are safe.

namespace Vorn {

// One benchmark record: the fixed 236-byte little-endian layout carried byte
// for byte in a benchmark message. Doubles are aligned to 4 bytes, so the
// record is packed to 4; its bytes are its wire form. The client gives the
// fields no meaning. A default record is all zero bytes.
//
// Its three-double groups are plain BenchmarkVector values rather than
// Vector3d: in a packed record (and in every array of records) they sit on
// 4-byte boundaries, where Vector3d's constructor must not run.
#pragma pack(push, 4)
struct BenchmarkVector {
  double x;
  double y;
  double z;
};

struct BenchmarkRecord {
  int32_t intA = 0;
  int32_t intB = 0;
  double doubleA = 0.0;
  double doubleB = 0.0;
  double doubleC = 0.0;
  double doubleD = 0.0;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  uint8_t padding[2] = {0, 0};
  BenchmarkVector vectorA{};
  BenchmarkVector vectorB{};
  double triple[3] = {0.0, 0.0, 0.0};
  BenchmarkVector vectorC{};
  int32_t intC = 0;
  int32_t intD = 0;
  double nine[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double doubleE = 0.0;
  double doubleF = 0.0;
};
#pragma pack(pop)

static_assert(sizeof(BenchmarkRecord) == 236, "the benchmark record is 236 bytes on the wire");
static_assert(offsetof(BenchmarkRecord, flagA) == 40 && offsetof(BenchmarkRecord, vectorA) == 44 &&
                  offsetof(BenchmarkRecord, triple) == 92 && offsetof(BenchmarkRecord, vectorC) == 116 &&
                  offsetof(BenchmarkRecord, intC) == 140 && offsetof(BenchmarkRecord, nine) == 148 &&
                  offsetof(BenchmarkRecord, doubleE) == 220 && offsetof(BenchmarkRecord, doubleF) == 228,
              "benchmark record layout");

// Point information: a point in double precision and two carried values.
struct PointInfoRecord {
  Vector3d point;
  int32_t valueA = 0;
  float valueB = 0.0f;
};

// A detected bone: two points, two measures (widened from float) and three
// carried integers.
struct DetectedBoneRecord {
  Vector3d pointA;
  Vector3d pointB;
  double measureA = 0.0;
  double measureB = 0.0;
  int32_t valueA = 0;
  int32_t valueB = 0;
  int32_t valueC = 0;
};

// A sphere: centre, radius (widened from float) and a carried integer. A
// default sphere has centre (0, 0, 0), radius 1 and value -1.
struct SphereRecord {
  Vector3d centre;
  double radius = 1.0;
  int32_t value = -1;
};

// A blob point and a carried integer.
struct BlobPointRecord {
  Vector3d point;
  int32_t value = 0;
};

// Blob information: four vectors and a carried integer.
struct BlobInfoRecord {
  Vector3d vectorA;
  Vector3d vectorB;
  Vector3d vectorC;
  Vector3d vectorD;
  int32_t value = 0;
};

}  // namespace Vorn

#endif  // CLIENT_FRAMEINTERNALRECORDS_H
