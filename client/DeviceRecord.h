#ifndef CLIENT_DEVICERECORD_H
#define CLIENT_DEVICERECORD_H

#include <cstdint>
#include <string>

#include "client/Vector3d.h"

namespace Vorn {

// One tracking device as the service reports it. The view pyramid opens along
// +y; its opening angles (radians) are across z and across x, and the range
// sphere (millimetres) bounds it. Note the member order: angle Z comes before
// angle X. A default record has handle 0, an empty text, zero numbers, kind -1
// and false flags. A plain value: no locking.
struct DeviceRecord {
  int64_t handle = 0;
  std::string text;
  float viewAngleZ = 0.0f;
  float viewAngleX = 0.0f;
  float range = 0.0f;
  Vector3d centre;
  Vector3d vectorB;
  Vector3d vectorC;
  int32_t kind = -1;  // -1, 0, 1 or 2
  bool flagA = false;
  bool flagB = false;
  bool flagC = false;
};

}  // namespace Vorn

#endif  // CLIENT_DEVICERECORD_H
