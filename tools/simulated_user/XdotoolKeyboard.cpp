/*
 * Presses one key by running `xdotool key <keysym>` as a child with this process's environment,
 * its DISPLAY swapped for the given one, then polls every 5 ms for the child's exit until a 10
 * second deadline.
 */
#include "tools/simulated_user/XdotoolKeyboard.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace Vorn {
namespace Tools {

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(5);

}  // namespace

bool XdotoolKeyboard::Press(Key key) const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Dropping the inherited DISPLAY leaves exactly one such entry once the chosen one is
    // appended.
    if (!display_.empty() && entry.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(entry);
  }
  if (!display_.empty()) env.push_back("DISPLAY=" + display_);
  std::vector<char*> envp;
  // These pointers point into `env`, which is not changed again and outlives the spawn.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = "xdotool", command = "key", name = KeysymName(key);
  char* argv[] = {program.data(), command.data(), name.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, envp.data()) != 0) return false;

  const auto end = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= end) {
      // Killed at the deadline, the child is then reaped with a blocking wait so no zombie is
      // left.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    // xdotool takes a few milliseconds; there is no event to wait on.
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace Tools
}  // namespace Vorn
