#ifndef VALUES_CONFIGDEFAULTS_H
#define VALUES_CONFIGDEFAULTS_H

#include <cstdint>
#include <vector>

#include "values/Value.h"

// Internal to values/: the rows that ConfigRegistry::ResetDefaults registers,
// in registration order (the screen keys are added by the registry itself).

// "uvcicamera_vid": no vendor is assumed; a deployment sets the id of its
// camera in its settings file.
constexpr int32_t kPlaceholderCameraVendorId = 0;
// "server_connect_ip": the tracking service runs on this machine.
constexpr const char* kDefaultServerHost = "localhost";

struct ConfigDefault {
  const char* key;
  Value value;
  int32_t category;
};

// Built once, on first use (safe against concurrent first use).
const std::vector<ConfigDefault>& ConfigDefaultTable();

#endif  // VALUES_CONFIGDEFAULTS_H
