#ifndef TESTS_LOCATOR_SUPPORT_SPAWN_H
#define TESTS_LOCATOR_SUPPORT_SPAWN_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace locator_test {

// A child process in a process group of its own, so that everything it starts
// (the launcher starts the locator) can be ended together. The destructor ends
// the group when the child is still running.
class SpawnedProcess {
 public:
  // Starts argv[0] (searched in PATH) with the current environment plus
  // `environment` (NAME=value entries override). When passFd >= 0 the child
  // gets that descriptor as its descriptor 3.
  SpawnedProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment = {},
                 int passFd = -1);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Waits up to the deadline; the exit code, or nothing when the child is
  // still running (or ended by a signal, reported as 128 + signal).
  std::optional<int> Wait(std::chrono::milliseconds deadline);
  // Sends SIGTERM to the group, then SIGKILL when it does not end in time.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A private X server (Xvfb) on a display number that the server picks itself,
// so parallel tests never collide. Screens are given as "WxHxD", one per X
// screen. The destructor stops the server.
class XvfbServer {
 public:
  explicit XvfbServer(const std::vector<std::string>& screens);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return !display_.empty(); }
  // ":N", the value for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  std::unique_ptr<SpawnedProcess> process_;
  std::string display_;
};

// Runs a command to completion (up to the deadline) and returns its exit code
// and standard output; the code is -1 when it did not finish in time.
std::pair<int, std::string> RunCommand(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment,
                                       std::chrono::milliseconds deadline);

}  // namespace locator_test

#endif  // TESTS_LOCATOR_SUPPORT_SPAWN_H
