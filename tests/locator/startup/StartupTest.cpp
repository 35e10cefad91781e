// Start-up: the screen index and the run mode handed over in shared memory,
// by the test itself or by the launcher, and the window the entry point makes
// of them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "locator/LocatorApp.h"
#include "locator/ScreenCalibration.h"
#include "locator/SharedMemoryKeys.h"
#include "tests/locator/support/LocatorTesting.h"
#include "tests/locator/support/Spawn.h"

namespace {

using std::chrono::seconds;

// Segment keys are files under the temporary directory: a directory of its
// own keeps each test's segments apart from every other test's.
class PrivateTempDir {
 public:
  PrivateTempDir() : saved_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QByteArray::fromStdString(dir_.path().toStdString()));
  }
  ~PrivateTempDir() { qputenv("TMPDIR", saved_); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

std::unique_ptr<QSharedMemory> MakeSegment(const QString& key, int value,
                                           int bytes = 4) {
  {
    // System V keys come from a file's inode number, and inode numbers are
    // reused: a segment that a killed process left behind may answer to this
    // key. Detaching the last attachment removes it.
    QSharedMemory stale(key);
    if (stale.attach()) stale.detach();
  }
  auto segment = std::make_unique<QSharedMemory>(key);
  if (!segment->create(bytes)) return nullptr;
  segment->lock();
  std::memcpy(segment->data(), &value, std::min<size_t>(sizeof value, bytes));
  segment->unlock();
  return segment;
}

struct Handover {
  const char* name;
  std::optional<int> index;  // no segment when empty
  std::optional<int> mode;
  int bytes;
  int expectedIndex;
  int expectedMode;
};

const Handover kHandovers[] = {
    {"NoSegments", std::nullopt, std::nullopt, 4, 0, LocateMode},
    {"TestModeOnScreenOne", 1, 2, 4, 1, TestMode},
    {"NegativeIndexUnknownMode", -1, 7, 4, -1, 7},
    {"OnlyTheModeSegment", std::nullopt, 2, 4, 0, TestMode},
    {"SegmentsTooShort", 3, 2, 2, 0, LocateMode},
};

void PrintTo(const Handover& handover, std::ostream* out) { *out << handover.name; }

class EntryPoint : public testing::TestWithParam<Handover> {};

TEST_P(EntryPoint, OpensTheWindowForTheHandedOverScreenAndMode) {
  const Handover& row = GetParam();
  // No service: the window must stay waiting for data in every mode.
  locator_test::IsolateFromTrackingService();
  PrivateTempDir temp;
  std::unique_ptr<QSharedMemory> index, mode;
  if (row.index) index = MakeSegment(ScreenIndexKey(), *row.index, row.bytes);
  if (row.mode) mode = MakeSegment(ScreenModeKey(), *row.mode, row.bytes);
  ASSERT_EQ(index != nullptr, row.index.has_value());
  ASSERT_EQ(mode != nullptr, row.mode.has_value());

  // Qt's own options pass through: the program reads no arguments itself.
  char program[] = "ScreenLocator";
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* argv[] = {program, platformOption, platform, nullptr};
  int argc = 3;
  LocatorApp app;
  CreateLocatorApp(app, argc, argv);
  ASSERT_NE(app.application, nullptr);
  ASSERT_NE(app.window, nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");

  EXPECT_EQ(app.window->ScreenIndex(), row.expectedIndex);
  EXPECT_EQ(app.window->Mode(), row.expectedMode);
  EXPECT_TRUE(app.window->isVisible());
  EXPECT_NE(app.window->Listener(), nullptr);
  EXPECT_EQ(app.window->State(), WaitingForData);
  // The segments are left to their owner: still there for a second reader.
  if (index) {
    QSharedMemory again(ScreenIndexKey());
    EXPECT_EQ(ReadSharedInt(again), row.bytes >= 4 ? *row.index : 0);
  }

  app.window->DataReceivedSlot();
  EXPECT_EQ(app.window->State(),
            row.expectedMode == LocateMode ? ReadyToBegin : WaitingForData);

  // As in the program, the application object stays; the window goes so that
  // its controller detaches.
  delete app.window;
  static QApplication* const kept = app.application;
  (void)kept;
}

INSTANTIATE_TEST_SUITE_P(Handovers, EntryPoint, testing::ValuesIn(kHandovers),
                         [](const testing::TestParamInfo<Handover>& info) {
                           return std::string(info.param.name);
                         });

// --- the launcher ------------------------------------------------------------

std::pair<int, std::string> Launch(std::vector<std::string> options,
                                   std::vector<std::string> program) {
  std::vector<std::string> argv = {LOCATOR_LAUNCH};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--");
  argv.insert(argv.end(), program.begin(), program.end());
  return locator_test::RunCommand(argv, {}, seconds(60));
}

TEST(Launcher, HandsTheValuesToTheProgramItStarts) {
  struct Row {
    std::vector<std::string> options;
    std::string read;
  };
  const Row rows[] = {
      {{}, "0 0\n"},
      {{"--index", "1", "--mode", "2"}, "1 2\n"},
      {{"--index", "-1", "--mode", "7"}, "-1 7\n"},
      {{"--mode", "1", "--index", "2147483647"}, "2147483647 1\n"},
      // Segments shorter than a value read as 0, never past their end.
      {{"--index", "3", "--mode", "2", "--segment-bytes", "2"}, "0 0\n"},
  };
  for (const Row& row : rows) {
    PrivateTempDir temp;
    const auto [code, output] = Launch(row.options, {SHARED_MEMORY_PROBE});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, row.read);
  }
  // Without the launcher there are no segments.
  PrivateTempDir temp;
  EXPECT_EQ(locator_test::RunCommand({SHARED_MEMORY_PROBE}, {}, seconds(60)).second,
            "0 0\n");
}

TEST(Launcher, TakesOverAStaleSegment) {
  PrivateTempDir temp;
  auto stale = MakeSegment(ScreenIndexKey(), 9);
  ASSERT_NE(stale, nullptr);
  const auto [code, output] = Launch({"--index", "4"}, {SHARED_MEMORY_PROBE});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(output, "4 0\n");
}

TEST(Launcher, ReturnsTheExitStatusOfTheProgram) {
  PrivateTempDir temp;
  EXPECT_EQ(Launch({}, {"/bin/sh", "-c", "exit 3"}).first, 3);
  EXPECT_EQ(Launch({}, {"/bin/sh", "-c", "exit 0"}).first, 0);
  EXPECT_EQ(Launch({}, {"/bin/sh", "-c", "kill -9 $$"}).first, 1);
  EXPECT_EQ(Launch({}, {"/nonexistent/locator"}).first, 127);
  // Usage errors.
  EXPECT_EQ(Launch({"--index"}, {}).first, 2);
  EXPECT_EQ(Launch({"--index", "x1"}, {SHARED_MEMORY_PROBE}).first, 2);
  EXPECT_EQ(Launch({"--colour", "1"}, {SHARED_MEMORY_PROBE}).first, 2);
}

TEST(Launcher, PassesTerminationOnAndStillRemovesTheSegments) {
  PrivateTempDir temp;
  locator_test::SpawnedProcess launcher(
      {LOCATOR_LAUNCH, "--index", "1", "--", "/bin/sh", "-c", "exec sleep 60"});
  ASSERT_TRUE(launcher.Started());
  // Wait until the segments are there, then end the launcher alone.
  QSharedMemory index(ScreenIndexKey());
  for (int i = 0; i < 500 && ReadSharedInt(index) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ReadSharedInt(index), 1);
  kill(launcher.Pid(), SIGTERM);
  const std::optional<int> status = launcher.Wait(seconds(30));
  ASSERT_TRUE(status.has_value()) << "the launcher did not end";
  EXPECT_EQ(*status, 128 + SIGTERM) << "the program it ran was stopped by the signal";
  EXPECT_FALSE(QSharedMemory(ScreenIndexKey()).attach());
  EXPECT_FALSE(QSharedMemory(ScreenModeKey()).attach());
}

// A stop signal that arrives once the segments exist but before the program
// starts still ends the launcher through its handlers: the segments go, the
// program never runs, and the status is the shell's for that signal. The
// launcher holds at that point while the test keeps its end of a pipe open.
TEST(Launcher, AStopSignalRightAfterTheSegmentsAreMadeStillRemovesThem) {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    PrivateTempDir temp;
    QTemporaryDir marks;
    const std::string started = (marks.path() + "/started").toStdString();
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    // The write end stays here alone; the read end may already be descriptor
    // 3, which is then passed as it is.
    fcntl(hold[0], F_SETFD, 0);
    locator_test::SpawnedProcess launcher(
        {LOCATOR_LAUNCH, "--index", "5", "--", "/bin/sh", "-c", "touch \"$0\"; exec sleep 60", started},
        {"VORN_LAUNCH_HOLD_FD=3"}, hold[0]);
    close(hold[0]);
    ASSERT_TRUE(launcher.Started());
    QSharedMemory index(ScreenIndexKey());
    const auto deadline = std::chrono::steady_clock::now() + seconds(30);
    while (ReadSharedInt(index) != 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadSharedInt(index), 5) << "the launcher did not make the segments";
    kill(launcher.Pid(), number);
    close(hold[1]);
    const std::optional<int> status = launcher.Wait(seconds(30));
    ASSERT_TRUE(status.has_value()) << "the launcher did not end";
    EXPECT_EQ(*status, 128 + number);
    EXPECT_FALSE(QSharedMemory(ScreenIndexKey()).attach()) << "the index segment was left behind";
    EXPECT_FALSE(QSharedMemory(ScreenModeKey()).attach()) << "the mode segment was left behind";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(started))) << "the program was started";
  }
}

// Ctrl-C in a terminal reaches every process of the foreground group: the
// launcher and the program alike. That is the way to end a run, so the
// launcher ends as a shell reports Ctrl-C (130), after removing the segments;
// a launcher killed by the signal itself would leave them behind.
TEST(Launcher, CtrlCEndsTheRunWithTheShellsStatus) {
  PrivateTempDir temp;
  QTemporaryDir marks;
  const std::string started = (marks.path() + "/started").toStdString();
  locator_test::SpawnedProcess launcher(
      {LOCATOR_LAUNCH, "--", "/bin/sh", "-c", "touch \"$0\"; exec sleep 60", started});
  ASSERT_TRUE(launcher.Started());
  // The program runs only once the launcher handles the signals.
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (!QFile::exists(QString::fromStdString(started)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(QFile::exists(QString::fromStdString(started))) << "the program did not start";
  kill(-launcher.Pid(), SIGINT);
  const std::optional<int> status = launcher.Wait(seconds(30));
  ASSERT_TRUE(status.has_value()) << "the launcher did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_FALSE(QSharedMemory(ScreenIndexKey()).attach()) << "the launcher did not clean up";
  EXPECT_FALSE(QSharedMemory(ScreenModeKey()).attach());
}

}  // namespace
