// The stand-in service as a program: the fixed command port, its command
// input, link keys from the environment, and a service that dies under a
// client whose heartbeat notices it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/link/Heartbeat.h"
#include "tests/tools/tracking_standin/StandinClient.h"

// posix_spawn takes an explicit environment array, built below from this process's environment.
extern char** environ;

namespace {

using standintest::StandinClient;
namespace wire = ::Vorn::Message;
using Clock = std::chrono::steady_clock;

// The program, run with pipes on its standard input and output.
class StandinProgram {
 public:
  // If either pipe fails, the object stays unstarted with m_pid, m_in and m_out at -1, so the
  // destructor closes nothing.
  StandinProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin becomes the read end of `in` and its stdout the write end of `out`.
    // Closing the parent's ends in the child stops the child holding its own pipes open.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv[0] is the program path itself. The char pointers point into argStrings and envStrings,
    // so both must outlive the spawn call.
    std::vector<std::string> argStrings = {STANDIN_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    // Extra entries are appended after the inherited ones, so a name that is already set appears
    // twice in the child's environment.
    for (char** e = environ; *e; ++e) envStrings.push_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // On failure m_pid is -1, so Started reports false and Kill and Wait do nothing.
    if (posix_spawn(&m_pid, STANDIN_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that reading m_out hits end of file once the child
    // exits.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }

  ~StandinProgram() {
    Kill();
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
  }

  // Reads the "ready command=<port> event=<port>" line.
  bool Ready(std::chrono::seconds deadline = std::chrono::seconds(60)) {
    std::string line;
    // rfind at position 0 only tests the prefix. "ready command=6438 event=6439" sets both ports,
    // while a missing field gives 0 and fails the check.
    if (!ReadLine(line, deadline) || line.rfind("ready ", 0) != 0) return false;
    m_commandPort = Field(line, "command=");
    m_eventPort = Field(line, "event=");
    return m_commandPort > 0 && m_eventPort > 0;
  }

  // Bytes after the first newline stay in m_pending for later calls, so one read holding several
  // lines is handed out a line at a time. A timeout, poll error, end of file or read error returns
  // false and leaves any partial line pending.
  bool ReadLine(std::string& line, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    auto end = Clock::now() + deadline;
    for (;;) {
      size_t newline = m_pending.find('\n');
      if (newline != std::string::npos) {
        line = m_pending.substr(0, newline);
        m_pending.erase(0, newline + 1);
        return true;
      }
      // The poll timeout is recomputed from the time left on each pass, so the deadline bounds the
      // whole call rather than each read.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{m_out, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[1024];
      ssize_t got = read(m_out, buffer, sizeof buffer);
      if (got <= 0) return false;
      m_pending.append(buffer, static_cast<size_t>(got));
    }
  }

  // A single write with no retry: a short write fails the expectation.
  void Command(const std::string& line) {
    std::string text = line + "\n";
    ssize_t written = write(m_in, text.data(), text.size());
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
  }

  // After reaping, m_pid is -1, so the destructor's Kill does nothing once Kill or Wait has
  // already succeeded.
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    Wait();
  }

  // The exit status, or -1 when it did not end within the deadline.
  int Wait(std::chrono::seconds deadline = std::chrono::seconds(60)) {
    auto end = Clock::now() + deadline;
    while (m_pid > 0 && Clock::now() < end) {
      int status = 0;
      pid_t done = waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool Started() const { return m_pid > 0; }
  int CommandPort() const { return m_commandPort; }
  int EventPort() const { return m_eventPort; }

 private:
  // Parses the decimal digits right after the first occurrence of `name`. from_chars leaves value
  // at 0 when no digits follow, so "command=x" gives 0.
  static int Field(const std::string& line, const char* name) {
    size_t at = line.find(name);
    if (at == std::string::npos) return 0;
    int value = 0;
    const char* begin = line.c_str() + at + std::strlen(name);
    std::from_chars(begin, line.c_str() + line.size(), value);
    return value;
  }

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_commandPort = 0;
  int m_eventPort = 0;
  std::string m_pending;
};

// With no arguments the program must serve command port 6438. Authenticate must return the same
// event port that the ready line announced.
TEST(StandinProgram, ServesTheFixedCommandPortAndTakesCommands) {
  StandinProgram program({});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.Ready());
  EXPECT_EQ(program.CommandPort(), 6438);

  StandinClient client;
  ASSERT_TRUE(client.Connect(6438));
  int eventPort = client.Authenticate();
  ASSERT_EQ(eventPort, program.EventPort());
  ASSERT_TRUE(client.OpenEvents(eventPort));
  wire::Message event;
  bool frame = false;
  // Up to 400 events are read looking for a frame, since other event types may come first.
  for (int i = 0; i < 400 && !frame; ++i) frame = client.NextEvent(event) && event.event().type() == wire::Event::Frame;
  EXPECT_TRUE(frame);

  // The nine-number list goes in through the program's stdin. GetConfig must then return exactly
  // one setting, with nine list values.
  program.Command("set screen_calibration0 [-200, 50, -200, 400, 0, 0, 0, 250, 0]");
  std::string line;
  ASSERT_TRUE(program.ReadLine(line));
  EXPECT_EQ(line, "ok");
  wire::Message reply;
  ASSERT_EQ(client.Request(wire::Request::GetConfig, [](wire::Request& r) { r.mutable_configkeys(); }, &reply), 0);
  ASSERT_EQ(reply.response().configsettings().settings_size(), 1);
  EXPECT_EQ(reply.response().configsettings().settings(0).value().listvalue_size(), 9);

  // The request log must hold one line for each of the two requests sent above, in order, followed
  // by ok.
  program.Command("requests");
  ASSERT_TRUE(program.ReadLine(line));
  EXPECT_EQ(line.rfind("request type=200 ", 0), 0u) << line;
  ASSERT_TRUE(program.ReadLine(line));
  EXPECT_EQ(line.rfind("request type=203 ", 0), 0u) << line;
  ASSERT_TRUE(program.ReadLine(line));
  EXPECT_EQ(line, "ok");
  program.Command("no-such-command");
  ASSERT_TRUE(program.ReadLine(line));
  EXPECT_EQ(line.rfind("error ", 0), 0u);

  // quit must end the program with exit status 0.
  program.Command("quit");
  EXPECT_EQ(program.Wait(), 0);
}

TEST(StandinProgram, UnderOtherLinkKeysNoSessionIsMade) {
  // Port 0 lets the program pick the command port, which is read back from the ready line. The
  // changed link keys must make authentication fail both times, and both attempts together must
  // finish within 10 s.
  StandinProgram program({"--command-port", "0"}, {"VORN_LINK_SEED=12345", "VORN_LINK_IV=0102030405060708"});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.Ready());
  StandinClient client;
  ASSERT_TRUE(client.Connect(program.CommandPort()));
  auto start = Clock::now();
  EXPECT_EQ(client.Authenticate(), 0);
  EXPECT_EQ(client.Authenticate(), 0) << "and again, without hanging";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  program.Command("requests");
  std::string line;
  ASSERT_TRUE(program.ReadLine(line));
  // The service logs the request it could not read with type 0 and status 1.
  EXPECT_EQ(line.rfind("request type=0 ", 0), 0u) << "the service could not read it: " << line;
  EXPECT_NE(line.find("status=1"), std::string::npos) << line;
}

TEST(StandinProgram, AServiceThatDiesTripsTheHeartbeatAfterItsPeriod) {
  StandinProgram program({"--command-port", "0"});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.Ready());
  const int commandPort = program.CommandPort();
  const int eventPort = program.EventPort();
  StandinClient client;
  ASSERT_TRUE(client.Connect(commandPort));
  ASSERT_EQ(client.Authenticate(), eventPort);
  ASSERT_TRUE(client.OpenEvents(eventPort));

  // As the session does: a 2000 ms heartbeat, kicked before each receive.
  std::atomic<int64_t> firedAt{0};
  Heartbeat heartbeat(2000, {});
  // The callback stores the firing time as a steady-clock tick count, with 0 meaning it has not
  // fired.
  heartbeat.Arm([&]() { firedAt.store(Clock::now().time_since_epoch().count()); });
  std::atomic<int> events{0};
  std::thread receiver([&]() {
    wire::Message event;
    for (;;) {
      heartbeat.Kick();
      if (!client.NextEvent(event)) {
        // A failed receive ends the thread only when the endpoint reports a negative slot.
        // Otherwise the loop keeps receiving, and keeps kicking, through the service's restart.
        if (client.EventEndpoint()->GetSlot() < 0) return;
        continue;
      }
      ++events;
    }
  });
  auto end = Clock::now() + std::chrono::seconds(20);
  while (events.load() < 50 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Fifty events show the link is live, and the heartbeat must not have fired while they kept
  // arriving.
  ASSERT_GE(events.load(), 50);
  EXPECT_EQ(firedAt.load(), 0);

  program.Kill();
  auto killed = Clock::now();
  while (firedAt.load() == 0 && Clock::now() < killed + std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(firedAt.load(), 0) << "the heartbeat never fired";
  // The tick count is turned back into a time point and measured from the kill. With a 2 s period
  // the result must fall in [1.9, 5.0) s.
  double seconds = std::chrono::duration<double>(Clock::time_point(Clock::duration(firedAt.load())) - killed).count();
  std::printf("heartbeat fired %.3f s after the service was killed\n", seconds);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 5.0) << "a period of 2 s plus scheduling delay";

  // The service comes back on the same ports: the old session is unknown to
  // it, a new authentication works over the same links.
  StandinProgram again({"--command-port", std::to_string(commandPort), "--event-port", std::to_string(eventPort)});
  ASSERT_TRUE(again.Ready());
  EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 1);
  EXPECT_EQ(client.Authenticate(), eventPort);
  int before = events.load();
  end = Clock::now() + std::chrono::seconds(20);
  while (events.load() < before + 10 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(events.load(), before + 10) << "events flow again on the reconnected event link";

  heartbeat.Stop();
  // Closing the event endpoint is what lets the receiver loop end, so it must come before join.
  client.EventEndpoint()->Close();
  receiver.join();
}

TEST(StandinProgram, DieAfterEndsItAbruptly) {
  // --die-after 0.3 makes the program end on its own with exit status 3, unlike the 0 that quit
  // gives.
  StandinProgram program({"--command-port", "0", "--die-after", "0.3"});
  ASSERT_TRUE(program.Ready());
  EXPECT_EQ(program.Wait(), 3);
}

}  // namespace
