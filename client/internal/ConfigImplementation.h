#ifndef CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H
#define CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/Interface.h"

namespace Vorn {

// The settings behind a Config.
//
// A host's configuration mirrors the service: it can be saved only after it
// has been loaded from a connected service. Nothing loads it yet (the service
// session does not exist), so its Save reports failure until SetLoaded(true).
//
// Threads: every operation takes mutex_; any thread may call them.
class ConfigImplementation : public Interface::Implementation {
 public:
  explicit ConfigImplementation(bool mirrorsService = false);
  ~ConfigImplementation() override;

  bool SetDoubleList(const std::string& key, const std::vector<double>& values);
  std::vector<double> GetDoubleList(const std::string& key) const;
  // True for a freestanding configuration; for a host's configuration true
  // only while it is loaded.
  bool Save();

  // Marks a host's configuration as loaded from the service (or no longer).
  void SetLoaded(bool loaded);

 private:
  const bool mirrorsService_;
  mutable std::mutex mutex_;
  bool loaded_ = false;                                       // guarded by mutex_
  std::map<std::string, std::vector<double>> settings_;       // guarded by mutex_
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H
