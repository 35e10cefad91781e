#ifndef CLIENT_LINK_PROCESSIDENTITY_H
#define CLIENT_LINK_PROCESSIDENTITY_H

#include <cstdint>
#include <string>

// Who this process is, as the session tells the tracking service when it
// authenticates. The title and application name are empty in this system.
// Immutable after construction; any thread.
class ProcessIdentity {
 public:
  // Takes the operating system's id of this process.
  ProcessIdentity();

  int32_t GetProcessId() const { return m_processId; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetApplicationName() const { return m_applicationName; }

 private:
  int32_t m_processId;
  std::string m_title;
  std::string m_applicationName;
};

#endif  // CLIENT_LINK_PROCESSIDENTITY_H
