// The whole program against the stand-in tracking service, as a user runs it:
// the launcher starts the locator on a private X server; the simulated user
// (which hosts the stand-in service) watches the screen, rests a pencil on
// each target and presses the keys. Each test checks what the screen shows in
// the states it passes through (the shots are kept under
// <build>/screenshots/e2e/), what the service stored, how the programs ended
// and that nothing is left behind.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "locator/ScreenCalibration.h"
#include "tests/locator/support/LocatorTesting.h"
#include "tests/locator/support/Spawn.h"
#include "tools/simulated_user/FitQuality.h"
#include "tools/simulated_user/GroundTruthScreen.h"
#include "tools/simulated_user/LocatorScreenReader.h"
#include "values/ScreenLocation.h"

#if defined(__SANITIZE_THREAD__)
// Thread-sanitizer builds: Qt converts large images on threads of its own
// pool and hands the work (and glib's memory slices) between them under locks
// the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt5Core.so.5\n"
         "called_from_lib:libQt5Gui.so.5\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
#endif

namespace {

using locator_test::RunCommand;
using locator_test::SpawnedProcess;
using locator_test::XvfbServer;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Vorn::Tools::GroundTruthScreen;
using Vorn::Tools::LocatorScreenState;
using Vorn::Tools::LocatorView;
using Vorn::Tools::ReadLocatorScreen;

// Generous: a sanitizer build on a loaded two-core machine is many times
// slower than an optimised one on an idle machine.
constexpr auto kStep = seconds(60);
constexpr auto kWholeRun = seconds(400);

// A program whose output goes to a file and which reads lines from a pipe on
// its descriptor 3 (the stand-in's commands, or the simulated user's control
// channel).
class Program {
 public:
  Program(const std::vector<std::string>& args, std::vector<std::string> env,
          const std::string& output, bool stdinFromPipe)
      : output_(output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    if (fds[0] == 3) {  // the spawn would not clear its close-on-exec flag
      const int moved = fcntl(fds[0], F_DUPFD_CLOEXEC, 4);
      close(fds[0]);
      fds[0] = moved;
    }
    write_ = fds[1];
    const std::string redirect = stdinFromPipe ? " <&3" : "";
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "exec \"$@\"" + redirect + " >\"$OUT\" 2>&1", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("OUT=" + output);
    process_ = std::make_unique<SpawnedProcess>(argv, env, fds[0]);
    close(fds[0]);
  }
  ~Program() {
    if (write_ >= 0) close(write_);
  }

  bool Started() const { return process_ && process_->Started(); }
  SpawnedProcess& Process() { return *process_; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(write_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The first match of `pattern` in the output, waiting for it up to
  // `deadline`; fails the test (and gives an empty match) when the program
  // ends or the time runs out first.
  std::vector<std::string> WaitForLine(const std::string& pattern,
                                       std::chrono::milliseconds deadline = kStep) {
    const std::regex line(pattern);
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool ended = false;
    for (;;) {
      const std::string text = Output();
      std::smatch match;
      if (std::regex_search(text, match, line)) {
        return std::vector<std::string>(match.begin(), match.end());
      }
      // One more look after the end: the last lines may have come with it.
      if (ended || std::chrono::steady_clock::now() > end) break;
      ended = process_->Wait(milliseconds(50)).has_value();
    }
    ADD_FAILURE() << "no line matching '" << pattern << "' in:\n" << Output();
    return {};
  }

 private:
  std::string output_;
  int write_ = -1;
  std::unique_ptr<SpawnedProcess> process_;
};

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::vector<double> numbers;
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

class WholeProgram : public testing::Test {
 public:
  void StartServer(const std::vector<std::string>& screens) {
    server_ = std::make_unique<XvfbServer>(screens);
    ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
    display_ = server_->Display();
  }

  // What every program of the run shares: the display, a private temporary
  // folder (the shared-memory key files go there) and shared-memory keys of
  // this test alone.
  std::vector<std::string> Environment(int screen = -1) const {
    const std::string tmp = temp_->path().toStdString();
    const std::string tag = QDir(temp_->path()).dirName().toStdString();
    return {"DISPLAY=" + display_ + (screen >= 0 ? "." + std::to_string(screen) : ""),
            "QT_QPA_PLATFORM=xcb",
            "TMPDIR=" + tmp,
            "XDG_RUNTIME_DIR=" + tmp,
            "VORN_SCREEN_INDEX_KEY=e2e.index." + tag,
            "VORN_SCREEN_MODE_KEY=e2e.mode." + tag};
  }

  std::string Path(const char* name) const { return temp_->filePath(name).toStdString(); }

  // The simulated user with its service on a free port; waits until it
  // serves.
  void StartUser(int index, std::vector<std::string> args) {
    std::vector<std::string> argv = {SIMULATED_USER, "--index", std::to_string(index),
                                     "--command-port", "0", "--control-fd", "3",
                                     "--store", Path("service.json"), "--timeout", "500"};
    argv.insert(argv.end(), args.begin(), args.end());
    service_ = std::make_unique<Program>(argv, Environment(), Path("user.txt"), false);
    ASSERT_TRUE(service_->Started());
    ReadPort();
  }

  // The stand-in service alone (no user): frames of its default pencil.
  void StartStandin(std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {TRACKING_STANDIN, "--command-port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    service_ = std::make_unique<Program>(argv, Environment(), Path("standin.txt"), true);
    ASSERT_TRUE(service_->Started());
    ReadPort();
  }

  void ReadPort() {
    const std::vector<std::string> ready = service_->WaitForLine("ready command=([0-9]+)");
    ASSERT_FALSE(ready.empty());
    port_ = ready[1];
  }

  void Launch(int index, int mode) {
    std::vector<std::string> env = Environment();
    // No service: a port nothing listens on.
    env.push_back("VORN_SERVICE_COMMAND_PORT=" +
                  (port_.empty() ? locator_test::DeadServiceEnvironment().substr(26) : port_));
    locator_ = std::make_unique<Program>(
        std::vector<std::string>{LOCATOR_LAUNCH, "--index", std::to_string(index), "--mode",
                                 std::to_string(mode), "--", SCREEN_LOCATOR},
        env, Path("locator.txt"), false);
    ASSERT_TRUE(locator_->Started());
  }

  // The root window of X screen `screen`, saved under `name` when given.
  QImage Shot(int screen, const std::string& name = "") {
    const std::string file = Path("shot.png");
    const auto result = RunCommand({"import", "-silent", "-window", "root", file},
                                   Environment(screen), seconds(60));
    EXPECT_EQ(result.first, 0) << "import failed";
    QImage image = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    if (!name.empty()) {
      image.save(locator_test::ScreenshotDirectory("e2e") + "/" + QString::fromStdString(name) +
                 ".png");
    }
    return image;
  }

  // Grabs screen `screen` until the window rests in a view that satisfies
  // `wanted`: two grabs in a row satisfy it and read alike. Then saves the
  // last grab under `name` (when given) and gives its view; fails after the
  // deadline. A single grab may catch the window between two frames of a
  // change: after the sixteenth target the completion text is up while the
  // marker stays until the next frame replaces it with the pointer circle,
  // and the X server may have taken only part of a repaint.
  LocatorView WaitForView(int screen, const std::string& name,
                          const std::function<bool(const LocatorView&)>& wanted,
                          std::chrono::milliseconds deadline = kStep) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    Vorn::Tools::RestingView rest(wanted);
    LocatorView view;
    do {
      const QImage image = Shot(screen);
      view = ReadLocatorScreen(image);
      if (rest.Take(view)) {
        if (!name.empty()) {
          image.save(locator_test::ScreenshotDirectory("e2e") + "/" +
                     QString::fromStdString(name) + ".png");
        }
        last_ = image;
        return view;
      }
      if (!rest.Pending()) std::this_thread::sleep_for(milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the screen never rested in " << (name.empty() ? "the wanted view" : name)
                  << " (last: " << Vorn::Tools::Describe(view) << ")";
    return view;
  }

  void Press(int screen, const char* key) {
    const auto result = RunCommand({"xdotool", "key", key}, Environment(screen), seconds(60));
    ASSERT_EQ(result.first, 0) << "xdotool failed";
  }

  // The launcher's exit status.
  std::optional<int> LocatorExit(std::chrono::milliseconds deadline = kStep) {
    return locator_->Process().Wait(deadline);
  }

  // The status text sits centred 250 pixels above the middle.
  static void ExpectStatusTextPlaced(const LocatorView& view, bool red) {
    ASSERT_TRUE(view.statusText.has_value());
    const auto& box = *view.statusText;
    EXPECT_NEAR((box.left + box.right) / 2.0, view.width / 2.0, 3.0);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, view.height / 2.0 - 250, 8.0);
    EXPECT_EQ(view.statusRed, red);
  }

  // The marker sits on one of the sixteen target points (W x, (1 - y) H).
  static void ExpectMarkerOnATarget(const LocatorView& view) {
    ASSERT_TRUE(view.marker.has_value());
    double best = 1e9;
    for (double x : {0.125, 0.375, 0.625, 0.875}) {
      for (double y : {0.125, 0.375, 0.625, 0.875}) {
        best = std::min(best, (view.marker->centre -
                               Eigen::Vector2d(view.width * x, (1 - y) * view.height))
                                  .norm());
      }
    }
    EXPECT_LT(best, 2.0) << "marker at " << view.marker->centre.transpose();
    // Grey at the centre unless the green dwell pie already covers it.
    if (view.marker->pieFraction < 0.01) {
      for (int c : view.marker->core) EXPECT_NEAR(c, 153, 20);
    }
  }

  // The nine numbers stored under `key` in the service's store file.
  std::optional<ScreenLocation> Stored(const std::string& key) const {
    QFile file(QString::fromStdString(Path("service.json")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(QString::fromStdString(key));
    if (!value.isArray()) return std::nullopt;
    ScreenLocation location;
    for (const QJsonValue& v : value.toArray()) location.push_back(v.toDouble());
    if (location.size() != 9) return std::nullopt;
    return location;
  }

  // The service stored a location under `key` and the user's judgement of it
  // agrees with this test's own; gives the stored location's judgement.
  Vorn::Tools::FitQuality JudgeStored(const std::string& key) {
    const std::vector<std::string> truthLine = service_->WaitForLine("truth ([-0-9. e+]+)\n");
    const std::vector<std::string> corner = service_->WaitForLine("corner-error-mm .* max=([0-9.]+)", kWholeRun);
    const std::vector<std::string> pointing =
        service_->WaitForLine("pointing-error-mm median=([0-9.]+) max=([0-9.]+)");
    Vorn::Tools::FitQuality failed;
    failed.cornerErrorMm = failed.pointingErrorMedianMm = failed.pointingErrorMaxMm = INFINITY;
    if (truthLine.empty() || corner.empty() || pointing.empty()) return failed;
    const std::optional<ScreenLocation> stored = Stored(key);
    EXPECT_TRUE(stored.has_value()) << "no location stored under " << key;
    if (!stored) return failed;
    const GroundTruthScreen truth(Numbers(truthLine[1]));
    const Vorn::Tools::FitQuality quality = Vorn::Tools::JudgeLocation(*stored, truth);
    EXPECT_NEAR(quality.cornerErrorMm, std::stod(corner[1]), 0.01);
    EXPECT_NEAR(quality.pointingErrorMedianMm, std::stod(pointing[1]), 0.01);
    std::cout << "corner error max " << quality.cornerErrorMm << " mm, pointing error median "
              << quality.pointingErrorMedianMm << " mm, max " << quality.pointingErrorMaxMm
              << " mm\n";
    return quality;
  }

  // The key files of this run's shared-memory segments and the SysV keys
  // made from them.
  std::vector<key_t> SegmentKeys() const {
    std::vector<key_t> keys;
    for (const QString& name : QDir(temp_->path()).entryList({"qipc_sharedmemory_*"}, QDir::Files)) {
      const key_t key = ftok(temp_->filePath(name).toLocal8Bit().constData(), 'Q');
      if (key != -1) keys.push_back(key);
    }
    return keys;
  }

  // The ids of the segments behind this run's keys while they exist. A key
  // comes from the key file's inode number, so another program running at the
  // same time can hold a segment under an equal key; an id names one segment
  // until it is removed.
  std::vector<int> SegmentIds() const {
    std::vector<int> ids;
    for (key_t key : SegmentKeys()) {
      const int id = shmget(key, 0, 0);
      if (id != -1) ids.push_back(id);
    }
    return ids;
  }

  static bool SegmentRemoved(int id) {
    shmid_ds status{};
    return shmctl(id, IPC_STAT, &status) == -1 && (errno == EINVAL || errno == EIDRM);
  }

  // After the launcher ended: no process of its group, no segment of its
  // keys; then the X server goes and leaves no lock behind.
  void ExpectNothingLeft(const std::vector<int>& segments) {
    const pid_t group = locator_->Process().Pid();
    EXPECT_TRUE(kill(-group, 0) == -1 && errno == ESRCH) << "a process of the locator's group remains";
    for (int id : segments) EXPECT_TRUE(SegmentRemoved(id)) << "segment " << id << " remains";
    locator_.reset();
    service_.reset();
    const std::string lock = "/tmp/.X" + display_.substr(1) + "-lock";
    server_.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(lock))) << "the X server is still there";
  }

  std::unique_ptr<QTemporaryDir> temp_ = std::make_unique<QTemporaryDir>();
  std::unique_ptr<XvfbServer> server_;
  std::string display_;
  std::unique_ptr<Program> service_;
  std::unique_ptr<Program> locator_;
  std::string port_;
  QImage last_;
};

bool Is(const LocatorView& view, LocatorScreenState state) { return view.state == state; }

// --- the main paths ---------------------------------------------------------

TEST_F(WholeProgram, LocatesFromTheFirstFrameToASavedLocation) {
  StartServer({"1280x1024x24"});
  StartUser(0, {});
  Launch(0, LocateMode);
  service_->WaitForLine("state locating");
  service_->WaitForLine("target 1 pixel=");
  const LocatorView locating = WaitForView(0, "locate-locating", [](const LocatorView& v) {
    return Is(v, LocatorScreenState::kLocating) && v.marker.has_value();
  });
  EXPECT_FALSE(locating.statusText.has_value());
  ExpectMarkerOnATarget(locating);
  service_->WaitForLine("target 16 pixel=", kWholeRun);
  service_->WaitForLine("key Return", kStep);
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration0");
  EXPECT_LE(quality.cornerErrorMm, 2.0);
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

TEST_F(WholeProgram, NoisyPointingLocatesTheScreenWithinTwoMillimetres) {
  StartServer({"1280x1024x24"});
  StartUser(0, {"--aim-noise", "0.5", "--position-noise", "1", "--seed", "5"});
  Launch(0, LocateMode);
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration0");
  EXPECT_LE(quality.pointingErrorMedianMm, 2.0);
  EXPECT_EQ(LocatorExit(kWholeRun), std::optional<int>(0));
}

TEST_F(WholeProgram, TwoScreensLocateScreenOne) {
  StartServer({"1280x1024x24", "1024x768x24"});
  StartUser(1, {});
  service_->WaitForLine("screen index=1 width=1024 height=768");
  Launch(1, LocateMode);
  const LocatorView locating = WaitForView(1, "two-screens-locating", [](const LocatorView& v) {
    return Is(v, LocatorScreenState::kLocating) && v.marker.has_value();
  });
  EXPECT_EQ(locating.width, 1024);
  ExpectMarkerOnATarget(locating);
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration1");
  EXPECT_LE(quality.cornerErrorMm, 2.0);
  EXPECT_FALSE(Stored("screen_calibration0").has_value());
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

TEST_F(WholeProgram, TestModeDrawsThePointerWhereTheToolPoints) {
  StartServer({"1280x1024x24"});
  // The service holds the true location; the user's pencil rests aimed at
  // the middle of the screen.
  const GroundTruthScreen truth = GroundTruthScreen::Typical(1280, 1024);
  {
    // Every number with a decimal point: stored as doubles, as the locator
    // stores them.
    std::ofstream file(Path("service.json"));
    file.imbue(std::locale::classic());
    file << std::showpoint << std::setprecision(17) << "{\"screen_calibration0\": [";
    const ScreenLocation location = truth.Location();
    for (size_t i = 0; i < location.size(); ++i) file << (i ? ", " : "") << location[i];
    file << "]}\n";
    ASSERT_TRUE(file.good());
  }
  StartUser(0, {"--finish", "stay"});
  Launch(0, TestMode);
  const LocatorView view = WaitForView(0, "test-mode", [](const LocatorView& v) {
    return Is(v, LocatorScreenState::kMessage) && v.discs.size() == 1 && !v.discs[0].marker;
  });
  ExpectStatusTextPlaced(view, false);
  ASSERT_EQ(view.discs.size(), 1u);
  EXPECT_NEAR(view.discs[0].centre.x(), 640.0, 2.0);
  EXPECT_NEAR(view.discs[0].centre.y(), 512.0, 2.0);
  EXPECT_NEAR(view.discs[0].diameter, 50.0, 6.0);
  Press(0, "Escape");
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

TEST_F(WholeProgram, ResetModeStoresTheDefaultLocationAndExits) {
  StartServer({"1024x768x24"});
  StartUser(0, {"--finish", "stay"});
  Launch(0, ResetMode);
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
  service_->WaitForLine("stored ");
  EXPECT_EQ(Stored("screen_calibration0"), std::optional<ScreenLocation>(DefaultScreenLocation()));
  // No window at any time: the user never saw one.
  EXPECT_EQ(service_->Output().find("state waiting"), std::string::npos);
}

// Escape in each state ends the launcher with status 0 and leaves no process
// of its group, no shared-memory segment and, once the test's X server has
// stopped, no X server.
TEST_F(WholeProgram, EscapeEndsEveryStateLeavingNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(WholeProgram&)> reach;
  };
  const Case cases[] = {
      {"waiting",
       [](WholeProgram& t) {
         t.Launch(0, LocateMode);
         const LocatorView v = t.WaitForView(0, "escape-waiting", [](const LocatorView& v) {
           return Is(v, LocatorScreenState::kWaiting);
         });
         ExpectStatusTextPlaced(v, false);
       }},
      {"ready",
       [](WholeProgram& t) {
         t.StartStandin();
         t.Launch(0, LocateMode);
         const LocatorView v = t.WaitForView(0, "escape-ready", [](const LocatorView& v) {
           return Is(v, LocatorScreenState::kReady);
         });
         ExpectStatusTextPlaced(v, false);
         EXPECT_TRUE(v.discs.empty());
       }},
      {"locating",
       [](WholeProgram& t) {
         t.StartStandin();
         t.Launch(0, LocateMode);
         t.WaitForView(0, "", [](const LocatorView& v) { return Is(v, LocatorScreenState::kReady); });
         t.Press(0, "space");
         const LocatorView v = t.WaitForView(0, "escape-locating", [](const LocatorView& v) {
           return Is(v, LocatorScreenState::kLocating) && v.marker.has_value();
         });
         ExpectMarkerOnATarget(v);
       }},
      {"complete",
       [](WholeProgram& t) {
         t.StartUser(0, {"--finish", "stay"});
         t.Launch(0, LocateMode);
         const std::vector<std::string> last =
             t.service_->WaitForLine("target 16 pixel=([-0-9.]+),([-0-9.]+)", kWholeRun);
         ASSERT_EQ(last.size(), 3u);
         // The pencil still rests on the last target: once the next frame has
         // come, its pointer circle stands where the marker stood.
         const LocatorView v = t.WaitForView(0, "escape-complete", [](const LocatorView& v) {
           return Is(v, LocatorScreenState::kMessage) && v.discs.size() == 1 &&
                  !v.discs[0].marker;
         });
         ExpectStatusTextPlaced(v, false);
         ASSERT_EQ(v.discs.size(), 1u);
         EXPECT_NEAR(v.discs[0].centre.x(), std::stod(last[1]), 2.0);
         EXPECT_NEAR(v.discs[0].centre.y(), std::stod(last[2]), 2.0);
         EXPECT_EQ(t.service_->Output().find("stored "), std::string::npos);
       }},
      {"testing",
       [](WholeProgram& t) {
         t.StartStandin();
         t.Launch(0, TestMode);
         // Nothing stored: the test text alone, no circles.
         const LocatorView v = t.WaitForView(0, "escape-testing-no-location", [](const LocatorView& v) {
           return Is(v, LocatorScreenState::kMessage);
         });
         ExpectStatusTextPlaced(v, false);
         EXPECT_TRUE(v.discs.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_ = std::make_unique<QTemporaryDir>();
    port_.clear();
    StartServer({"1024x768x24"});
    c.reach(*this);
    const std::vector<int> segments = SegmentIds();
    EXPECT_EQ(segments.size(), 2u) << "the launcher's two segments";
    Press(0, "Escape");
    EXPECT_EQ(LocatorExit(), std::optional<int>(0));
    ExpectNothingLeft(segments);
    if (HasFatalFailure()) return;
  }
}


// --- faults of the service --------------------------------------------------

TEST_F(WholeProgram, TheServiceStopsWhileLocatingAndComesBack) {
  StartServer({"1280x1024x24"});
  StartUser(0, {});
  Launch(0, LocateMode);
  service_->WaitForLine("target 4 pixel=", kWholeRun);
  service_->Send("service stop");
  service_->WaitForLine("control service stop: ok");
  // The marker stays; the status says the window waits for data.
  const LocatorView waiting = WaitForView(0, "service-gone-while-locating", [](const LocatorView& v) {
    return v.statusText.has_value() && v.marker.has_value();
  });
  ExpectStatusTextPlaced(waiting, false);
  ExpectMarkerOnATarget(waiting);
  service_->Send("service start");
  service_->WaitForLine("control service start: ok");
  const LocatorView back = WaitForView(0, "service-back-while-locating", [](const LocatorView& v) {
    return Is(v, LocatorScreenState::kLocating) && !v.statusText.has_value();
  });
  EXPECT_TRUE(back.marker.has_value());
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration0");
  EXPECT_LE(quality.cornerErrorMm, 2.0);
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

TEST_F(WholeProgram, TheServiceRestartsBetweenTargets) {
  StartServer({"1280x1024x24"});
  StartUser(0, {});
  Launch(0, LocateMode);
  service_->WaitForLine("target 6 pixel=", kWholeRun);
  service_->Send("service stop");
  service_->Send("service start");
  service_->WaitForLine("control service start: ok");
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration0");
  EXPECT_LE(quality.cornerErrorMm, 2.0);
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

TEST_F(WholeProgram, ARefusedSaveKeepsTheResultOnScreenUntilASaveSucceeds) {
  StartServer({"1280x1024x24"});
  StartUser(0, {});
  service_->Send("refuse-saves on");
  service_->WaitForLine("control refuse-saves on: ok");
  Launch(0, LocateMode);
  service_->WaitForLine("key Return", kWholeRun);
  const LocatorView refused = WaitForView(0, "save-refused", [](const LocatorView& v) {
    return Is(v, LocatorScreenState::kAlert);
  });
  ExpectStatusTextPlaced(refused, true);
  EXPECT_FALSE(LocatorExit(milliseconds(0)).has_value()) << "the locator ended without saving";
  EXPECT_FALSE(Stored("screen_calibration0").has_value());
  // Return again, as the text asks; now the service takes it.
  service_->Send("refuse-saves off");
  service_->WaitForLine("control refuse-saves off: ok");
  Press(0, "Return");
  const Vorn::Tools::FitQuality quality = JudgeStored("screen_calibration0");
  EXPECT_LE(quality.cornerErrorMm, 2.0);
  EXPECT_EQ(LocatorExit(), std::optional<int>(0));
}

}  // namespace
