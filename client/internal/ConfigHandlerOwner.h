#ifndef CLIENT_INTERNAL_CONFIGHANDLEROWNER_H
#define CLIENT_INTERNAL_CONFIGHANDLEROWNER_H

#include "values/Value.h"

namespace Vorn {

// What a ConfigMessageHandler needs of the object that owns it (a host's link
// controller): a way to send settings to the service and the program's focus.
//
// Both calls come from ConfigMessageHandler::Save and ApplyRegistered, on the
// thread that saves (an application thread, the task thread during a load,
// the receiver thread on a focus gain), with the handler's lock held. So an
// implementation may take locks that come after the handler's (the session's
// request lock) but must not take one that comes before it (the history or
// controller-set lock) unless the calling thread already holds it, must not
// wait for another thread that may take the handler's lock, and must not run
// a listener callback inline.
class ConfigHandlerOwner {
 public:
  virtual ~ConfigHandlerOwner() = default;

  // Sends `settings` to the service as one set-configuration request. True
  // when `settings` is empty (no request is made) or the service answered
  // with status 0; false otherwise (another status, no session, a lost link).
  virtual bool SendConfig(const ValueMap& settings) = 0;

  // Whether the program has the focus (the owner's focus flag). Cheap; takes
  // no lock that comes before the handler's.
  virtual bool HasFocus() const = 0;

 protected:
  ConfigHandlerOwner() = default;
  ConfigHandlerOwner(const ConfigHandlerOwner&) = default;
  ConfigHandlerOwner& operator=(const ConfigHandlerOwner&) = default;
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_CONFIGHANDLEROWNER_H
