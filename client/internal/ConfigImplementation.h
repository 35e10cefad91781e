#ifndef CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H
#define CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H

#include "client/Interface.h"
#include "client/internal/ConfigHandler.h"

namespace Vorn {

// The settings behind a Config: an embedded in-memory handler and the active
// handler, to which every Config operation goes. A freestanding configuration
// uses its embedded handler; a host's configuration points the active handler
// at its service-backed handler, which must outlive every use of this object.
//
// Neither copyable nor movable: the active handler may point into this very
// object.
//
// Threads: the active handler is chosen before the configuration is shared
// and not changed afterwards; this object adds no locking of its own (see
// ConfigHandler).
class ConfigImplementation : public Interface::Implementation {
 public:
  // The embedded handler is active.
  ConfigImplementation();
  ~ConfigImplementation() override;
  ConfigImplementation(const ConfigImplementation&) = delete;
  ConfigImplementation& operator=(const ConfigImplementation&) = delete;

  // The handler Config operations go to; null when there is none.
  ConfigHandler* GetActiveHandler() const { return active_; }
  // Chooses the handler (not owned; null for none). Only before the
  // configuration is shared.
  void SetActiveHandler(ConfigHandler* handler) { active_ = handler; }
  // The embedded in-memory handler, active or not.
  ConfigHandler& GetEmbeddedHandler() { return embedded_; }

 private:
  ConfigHandler embedded_;
  ConfigHandler* active_;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONFIGIMPLEMENTATION_H
