// The simulated-user program: its options, the tracking service it hosts,
// the pencil it holds before the user acts, and how it ends. Each test runs
// it on a private Xvfb (no locator: the program sees no window).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "DataStructures/Vorn.pb.h"
#include "tests/locator/support/Spawn.h"
#include "tests/tools/tracking_standin/StandinClient.h"
#include "tools/simulated_user/GroundTruthScreen.h"

namespace {

using locator_test::RunCommand;
using locator_test::SpawnedProcess;
using locator_test::XvfbServer;
using std::chrono::seconds;
using Vorn::Tools::GroundTruthScreen;

// Each test owns a temporary directory, an Xvfb server and the spawned program. StartServer must
// run before Environment or Start, since both read server_.
class SimulatedUserProgram : public testing::Test {
 protected:
  // Each screen string is width x height x depth, as in "800x600x24". An assertion failure here
  // returns only from this helper, so the caller goes on.
  void StartServer(const std::vector<std::string>& screens) {
    server_ = std::make_unique<XvfbServer>(screens);
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
  }

  // Points the program at this test's Xvfb display and keeps its temporary and runtime files
  // inside temp_, away from other tests.
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + server_->Display(), "TMPDIR=" + temp_.path().toStdString(),
            "XDG_RUNTIME_DIR=" + temp_.path().toStdString()};
  }

  // Starts the program with its output going to a file.
  void Start(const std::vector<std::string>& args) {
    output_ = temp_.filePath("output.txt").toStdString();
    // The shell sends stdout and stderr to the file named by $OUT. Its "sh" fills $0, so "$@" is
    // SIMULATED_USER followed by args. exec replaces the shell, so the spawned pid is the program
    // itself, which the SIGTERM test relies on.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >\"$OUT\" 2>&1", "sh",
                                     SIMULATED_USER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment();
    env.push_back("OUT=" + output_);
    program_ = std::make_unique<SpawnedProcess>(argv, env);
    ASSERT_TRUE(program_->Started());
  }

  // Re-reads the whole file on every call. It gives an empty string until the program has written
  // it.
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until the output holds a line matching `pattern` and gives its
  // match; fails after 30 s.
  std::smatch WaitForLine(const std::string& pattern) {
    // The loop polls every 20 ms for up to 30 s. Once Wait reports that the program ended, the
    // loop stops, because no more output will come.
    const std::regex line(pattern);
    const auto end = std::chrono::steady_clock::now() + seconds(30);
    std::smatch match;
    while (std::chrono::steady_clock::now() < end) {
      // The match's iterators point into the searched string, so the text must live in the member
      // text_ rather than in a local that dies on return.
      text_ = Output();
      if (std::regex_search(text_, match, line)) return match;
      if (program_->Wait(std::chrono::milliseconds(20))) break;  // ended
    }
    // On failure the returned match is empty, which is why callers test ready.empty().
    ADD_FAILURE() << "no line matching " << pattern << " in:\n" << Output();
    return match;
  }

  QTemporaryDir temp_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<SpawnedProcess> program_;
  std::string output_;
  std::string text_;  // what the last match points into
};

TEST_F(SimulatedUserProgram, RefusesBadOptionsAndNeedsADisplay) {
  StartServer({"800x600x24"});
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // A status of 0 means help was printed; 2 means the options were refused, including a truth of
  // three numbers and one with parallel edges.
  const Case cases[] = {
      {{"--help"}, 0},
      {{"--user", "robot"}, 2},
      {{"--aim-noise", "-1"}, 2},
      {{"--truth", "1,2,3"}, 2},
      {{"--truth", "0,0,0,100,0,0,200,0,0"}, 2},  // parallel edges: no screen
      {{"--seed"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {SIMULATED_USER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunCommand(argv, Environment(), seconds(60)).first, c.status);
  }
  // The help text must list both user kinds.
  EXPECT_NE(RunCommand({SIMULATED_USER, "--help"}, Environment(), seconds(60)).second.find("--user sim|mouse"),
            std::string::npos);
  // With an empty DISPLAY and no other environment, the program refuses to start with status 2.
  EXPECT_EQ(RunCommand({SIMULATED_USER}, {"DISPLAY="}, seconds(60)).first, 2);
}

TEST_F(SimulatedUserProgram, HostsTheServiceWithThePencilRestingOnTheMiddleOfTheScreen) {
  StartServer({"1280x1024x24", "1024x768x24"});
  Start({"--index", "1", "--command-port", "0"});
  // With port 0 the program reports the command and event ports it listens on in its ready line.
  const std::smatch ready = WaitForLine("ready command=([0-9]+) event=([0-9]+)");
  ASSERT_FALSE(ready.empty());
  const int commandPort = std::stoi(ready[1]);
  WaitForLine("screen index=1 width=1024 height=768");
  // No locator on the display: the user sees no window.
  WaitForLine("state no-window");

  standintest::StandinClient client;
  ASSERT_TRUE(client.Connect(commandPort));
  const int eventPort = client.Authenticate();
  ASSERT_GT(eventPort, 0);
  ASSERT_TRUE(client.OpenEvents(eventPort));
  const GroundTruthScreen truth = GroundTruthScreen::Typical(1024, 768);
  bool seen = false;
  // The loop reads up to 500 events and skips those without a frame. It stops after the first
  // frame that holds a pointable.
  for (int i = 0; i < 500 && !seen; ++i) {
    Vorn::Message::Message event;
    if (!client.NextEvent(event) || !event.event().has_frame()) continue;
    for (const Vorn::Message::Pointable& p : event.event().frame().pointables()) {
      const auto& m = p.movement();
      const Eigen::Vector3d tip(m.position().x(), m.position().y(), m.position().z());
      const Eigen::Vector3d direction(m.direction().x(), m.direction().y(), m.direction().z());
      // The tip lies more than 50 mm in front of the screen's middle along its normal. Its ray
      // meets the middle within 1e-4 of the screen.
      EXPECT_GT(truth.Normal().dot(tip - truth.PointAt({0.5, 0.5})), 50) << "in front of the screen";
      EXPECT_LT((truth.Hit(tip, direction) - Eigen::Vector2d(0.5, 0.5)).norm(), 1e-4);
      seen = true;
    }
  }
  EXPECT_TRUE(seen) << "no frame with the pencil";

  kill(program_->Pid(), SIGTERM);
  // Ending on SIGTERM within 30 s with status 0 is a clean exit.
  const std::optional<int> status = program_->Wait(seconds(30));
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end it";
  EXPECT_EQ(*status, 0);
}

TEST_F(SimulatedUserProgram, GivesUpAtItsTimeout) {
  StartServer({"800x600x24"});
  const auto [status, output] =
      RunCommand({SIMULATED_USER, "--command-port", "0", "--timeout", "1"}, Environment(), seconds(60));
  // Timing out gives status 1 and still prints the "truth " line.
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("truth "), std::string::npos);
}

}  // namespace
