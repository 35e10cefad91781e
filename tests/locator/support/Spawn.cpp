/*
 * Starts child processes with posix_spawnp, each leading a process group of its own, and ends them
 * by signalling the whole group. SpawnedProcess stores the decoded exit status once waitpid
 * reports it, and Stop runs in the destructor. XvfbServer passes a pipe as the child's descriptor
 * 3 and reads the display number written there. RunCommand passes an unlinked temporary file the
 * same way, through a shell wrapper that sends standard output to descriptor 3.
 */
#include "tests/locator/support/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace locator_test {
namespace {

std::vector<std::string> MergedEnvironment(
    const std::vector<std::string>& overrides) {
  std::map<std::string, std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Keyed by name, so an override replaces the inherited entry of the same name; the result
    // comes out sorted by name.
    entries[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& entry : overrides) {
    entries[entry.substr(0, entry.find('='))] = entry;
  }
  std::vector<std::string> merged;
  for (auto& [name, entry] : entries) merged.push_back(entry);
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  // The pointers point into `strings`, which must outlive their use; the trailing null ends the
  // list.
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Ended by a signal: 128 + the signal, e.g. 137 for SIGKILL (9).
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment,
                               int passFd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Process group 0 makes the child lead a new group whose id is its pid, the group that
  // kill(-pid_, ...) in Stop reaches.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (passFd >= 0 && passFd != 3) posix_spawn_file_actions_adddup2(&actions, passFd, 3);

  pid_t pid = -1;
  if (posix_spawnp(&pid, argPointers[0], &actions, &attributes,
                   argPointers.data(), envPointers.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

SpawnedProcess::~SpawnedProcess() { Stop(); }

std::optional<int> SpawnedProcess::Wait(std::chrono::milliseconds deadline) {
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = DecodeStatus(status);
      return status_;
    }
    if (done < 0 && errno != EINTR) return status_;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void SpawnedProcess::Stop() {
  if (pid_ <= 0) return;
  if (!status_) {
    kill(-pid_, SIGTERM);
    if (!Wait(std::chrono::seconds(5))) {
      kill(-pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
  }
  // Whatever the child left in its group (the launcher's locator) goes too.
  kill(-pid_, SIGKILL);
}

XvfbServer::XvfbServer(const std::vector<std::string>& screens) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-nolisten",
                                   "tcp", "-br", "-noreset"};
  for (size_t i = 0; i < screens.size(); ++i) {
    argv.push_back("-screen");
    argv.push_back(std::to_string(i));
    argv.push_back(screens[i]);
  }
  process_ = std::make_unique<SpawnedProcess>(argv, std::vector<std::string>{},
                                              fds[1]);
  // The parent closes its write end so that read returns 0 once the child's copy is gone.
  close(fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls in 100 ms steps for up to 20 s; Started only says the spawn succeeded, so a dead server
  // shows as read returning 0.
  while (process_->Started() && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  // Example: the text 1 followed by a newline becomes ":1"; nothing read leaves display_ empty, so
  // Running is false.
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
    number.pop_back();
  }
  if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() = default;

std::pair<int, std::string> RunCommand(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment,
                                       std::chrono::milliseconds deadline) {
  char path[] = "/tmp/locator-test-out-XXXXXX";
  const int out = mkstemp(path);
  if (out < 0) return {-1, ""};
  // Unlinked at once: the open descriptor keeps the file readable and nothing stays in /tmp.
  unlink(path);
  // Standard output goes to the temporary file through descriptor 3.
  std::vector<std::string> wrapped = {"/bin/sh", "-c", "exec \"$@\" >&3", "sh"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  SpawnedProcess process(wrapped, environment, out);
  std::optional<int> code = process.Wait(deadline);
  std::string output;
  // The child's writes moved the file offset shared with this descriptor, so it is rewound before
  // reading.
  lseek(out, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(out);
  // A command still running at the deadline gives -1 with whatever it wrote so far; the destructor
  // then ends its group.
  return {code.value_or(-1), output};
}

}  // namespace locator_test
