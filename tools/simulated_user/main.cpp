// The simulated user and the tracking service in one process, for running the
// screen locator without a person or a device. It serves as the stand-in
// tracking service (see tools/tracking_standin) and holds the service's
// pointing tool the way a person would:
//   --user sim    watches the locator's screen (screenshots of its X screen),
//                 presses Space, rests the tool on each target marker, and at
//                 the end presses Return (or Escape, or nothing);
//   --user mouse  the tool aims wherever the mouse is on the locator's screen;
//                 the person at the display presses the keys.
// With --mode 2 (the locator tests a stored location) the simulated user
// instead aims at a few points, reads where the locator shows the tool and
// leaves with Escape.
// Either way the tool aims at a ground-truth screen of known pose, and once
// the locator stores a location the program prints it beside the truth with
// its errors, then ends. See Usage() for options and output.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/link/ResourceClient.h"
#include "tools/simulated_user/FitQuality.h"
#include "tools/simulated_user/GroundTruthScreen.h"
#include "tools/simulated_user/MousePointer.h"
#include "tools/simulated_user/SimulatedUser.h"
#include "tools/simulated_user/UserSession.h"
#include "tools/simulated_user/XdotoolKeyboard.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace {

using namespace Vorn::Tools;
namespace wire = ::Vorn::Message;

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

const char* Usage() {
  return "usage: simulated-user [options]\n"
         "  --user sim|mouse      sim (default): watch the screen and point at each target;\n"
         "                        mouse: the tool aims where the mouse is\n"
         "  --index N             the locator's screen, numbered as the launcher's --index (default 0)\n"
         "  --mode M              the locator's run mode, as the launcher's --mode: 0 locate\n"
         "                        (default), 1 reset, 2 test (sim: aim at five points, then Escape)\n"
         "  --truth L             the ground-truth screen: nine numbers separated by commas,\n"
         "                        corner x,y,z, horizontal edge x,y,z, vertical edge x,y,z in mm\n"
         "                        (default: a monitor of 0.27 mm pixels behind the device)\n"
         "  --aim-noise DEG       aim error per rest, standard deviation in degrees (default 0)\n"
         "  --position-noise MM   tip error per rest, standard deviation in mm (default 0)\n"
         "  --seed N              seed of the user's choices (default 1)\n"
         "  --finish save|leave|stay  at the end press Return (default), Escape, or nothing\n"
         "  --look-interval MS    time between looks at the screen (default 100; mouse: 20)\n"
         "  --timeout S           give up after S seconds (exit status 1)\n"
         "The tracking service it serves, as tracking-standin:\n"
         "  --command-port N      command port on 127.0.0.1 (default 6438, or\n"
         "                        VORN_SERVICE_COMMAND_PORT when set; 0: any free port)\n"
         "  --event-port N        event port (default 0: any free port)\n"
         "  --fps F               frame events per second (default 100)\n"
         "  --pid-mode client|zero  focused process in frame events (default client)\n"
         "  --store FILE          configuration store, read at start, written after each change\n"
         "  --control-fd N        read commands for the service from descriptor N, one a line:\n"
         "                        'service stop' (it stops answering and publishing), 'service\n"
         "                        start' (a fresh service on the same ports, keeping the stored\n"
         "                        settings), 'refuse-saves on|off'; each is answered with\n"
         "                        a line 'control <command>: ok' (or ': error')\n"
         "Output, one line each: 'ready command=<port> event=<port>'; 'screen index=<i>\n"
         "width=<w> height=<h>'; 'truth <nine numbers>'; 'state <name>' on each change of\n"
         "what the screen shows (sim); 'target <n> pixel=<x>,<y>' for each marker; 'key\n"
         "<name>' for each key pressed; and once a\n"
         "location is stored: 'stored <nine numbers>', 'corner-error-mm <bottom-left>\n"
         "<bottom-right> <top-left> <top-right> max=<mm>', 'pointing-error-mm median=<mm>\n"
         "max=<mm>' (mode 1: the 'stored' line alone). Mode 2 (sim): 'test-point <n>\n"
         "aimed=<x>,<y> shown=<x>,<y> error-mm=<mm>' for each point (pixels of the\n"
         "screen; 'shown=none' when no circle shows within 3 s), then 'test-error-mm\n"
         "median=<mm> max=<mm> shown=<k>/5', or 'test shown-nowhere' when no point\n"
         "showed a circle (no stored location, or one that puts them off the screen).\n"
         "It ends after a location is stored (status 0), after the user left with\n"
         "Escape and the window closed (0), on SIGINT or SIGTERM (0), or at the\n"
         "timeout (1).\n";
}

template <class T>
bool ParseNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool ParseLocation(const std::string& text, ScreenLocation& location) {
  location.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    double value = 0;
    if (!ParseNumber(text.substr(start, comma - start), value)) return false;
    location.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return location.size() == 9;
}

std::string Numbers(const ScreenLocation& location) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::setprecision(10);
  for (size_t i = 0; i < location.size(); ++i) out << (i ? " " : "") << location[i];
  return out.str();
}

std::string Millimetres(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(3) << value;
  return out.str();
}

// The stored value of `key` as the wire carries it, or nothing.
std::optional<std::string> StoredBytes(const TrackingStandin& standin, const std::string& key) {
  const wire::ConfigSettings settings = standin.Config();
  for (const wire::KeyValue& setting : settings.settings()) {
    if (setting.key() == key) return setting.value().SerializeAsString();
  }
  return std::nullopt;
}

// Nine numbers of a stored list, or nothing when it is not such a list.
std::optional<ScreenLocation> StoredLocation(const TrackingStandin& standin, const std::string& key) {
  const wire::ConfigSettings settings = standin.Config();
  for (const wire::KeyValue& setting : settings.settings()) {
    if (setting.key() != key) continue;
    ScreenLocation location;
    for (const wire::Value& element : setting.value().listvalue()) {
      if (element.has_doublevalue()) location.push_back(element.doublevalue());
      else if (element.has_floatvalue()) location.push_back(element.floatvalue());
      else return std::nullopt;
    }
    if (location.size() == 9) return location;
  }
  return std::nullopt;
}

void PrintJudgement(const ScreenLocation& stored, const GroundTruthScreen& truth) {
  const FitQuality quality = JudgeLocation(stored, truth);
  std::cout << "stored " << Numbers(stored) << "\n";
  std::cout << "corner-error-mm";
  for (double error : quality.cornerErrorsMm) std::cout << " " << Millimetres(error);
  std::cout << " max=" << Millimetres(quality.cornerErrorMm) << "\n";
  std::cout << "pointing-error-mm median=" << Millimetres(quality.pointingErrorMedianMm)
            << " max=" << Millimetres(quality.pointingErrorMaxMm) << std::endl;
}

struct Settings {
  bool mouse = false;
  int index = 0;
  int mode = 0;  // the locator's: 0 locate, 1 reset, 2 test
  std::optional<ScreenLocation> truth;
  SimulatedUser::Options user;
  int lookIntervalMs = -1;
  double timeout = -1;
  TrackingStandin::Options standin;
  int controlFd = -1;
};

// False, with a message, on a bad option; exits for --help.
bool ParseArguments(const std::vector<std::string>& args, Settings& s) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << Usage();
      std::exit(0);
    }
    if (i + 1 >= args.size()) {
      std::cerr << "simulated-user: bad option " << a << "\n";
      return false;
    }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--user") {
      ok = v == "sim" || v == "mouse";
      s.mouse = v == "mouse";
    } else if (a == "--index") {
      ok = ParseNumber(v, s.index);
    } else if (a == "--mode") {
      ok = ParseNumber(v, s.mode) && s.mode >= 0 && s.mode <= 2;
    } else if (a == "--truth") {
      ScreenLocation location;
      ok = ParseLocation(v, location);
      if (ok) s.truth = location;
    } else if (a == "--aim-noise") {
      ok = ParseNumber(v, s.user.aimNoiseDegrees) && s.user.aimNoiseDegrees >= 0;
    } else if (a == "--position-noise") {
      ok = ParseNumber(v, s.user.positionNoiseMm) && s.user.positionNoiseMm >= 0;
    } else if (a == "--seed") {
      ok = ParseNumber(v, s.user.seed);
    } else if (a == "--finish") {
      ok = v == "save" || v == "leave" || v == "stay";
      s.user.finish = v == "save"    ? SimulatedUser::Finish::kSave
                      : v == "leave" ? SimulatedUser::Finish::kLeave
                                     : SimulatedUser::Finish::kStay;
    } else if (a == "--look-interval") {
      ok = ParseNumber(v, s.lookIntervalMs) && s.lookIntervalMs > 0;
    } else if (a == "--timeout") {
      ok = ParseNumber(v, s.timeout) && s.timeout > 0;
    } else if (a == "--command-port") {
      ok = ParseNumber(v, s.standin.commandPort);
    } else if (a == "--event-port") {
      ok = ParseNumber(v, s.standin.eventPort);
    } else if (a == "--fps") {
      ok = ParseNumber(v, s.standin.framesPerSecond);
    } else if (a == "--pid-mode") {
      ok = v == "client" || v == "zero";
      s.standin.pidMode =
          v == "zero" ? TrackingStandin::PidMode::Zero : TrackingStandin::PidMode::Client;
    } else if (a == "--store") {
      s.standin.storePath = v;
    } else if (a == "--control-fd") {
      ok = ParseNumber(v, s.controlFd) && s.controlFd >= 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "simulated-user: bad option " << a << " " << v << "\n";
      return false;
    }
  }
  return true;
}

// Successful set-configuration requests that named `key`: a save counts even
// when it stores the value that was there before.
int Saves(const TrackingStandin& standin, const std::string& key) {
  int saves = 0;
  for (const RequestRecord& record : standin.Requests()) {
    if (record.type != wire::Request::SetConfig || record.status != 0) continue;
    for (const wire::KeyValue& setting : record.request.configsettings().settings()) {
      if (setting.key() == key) {
        ++saves;
        break;
      }
    }
  }
  return saves;
}

// The simulated user in test mode: the tool rests aimed at each of a few
// points of the true screen in turn, and once the locator shows one circle at
// the same place on two looks in a row, a settling time after the tool came
// to rest, the point where it shows the tool is compared with the point aimed
// at. Then the user leaves with Escape. The points keep clear of the status
// text above the middle, which would hide a circle touching it from the
// reader. A point that shows no circle for three seconds is shown off the
// screen (or, when no point shows one, the locator may have no location to
// show the tool by).
class TestTour {
 public:
  TestTour(const GroundTruthScreen& truth, std::function<void(PointerScript)> pointTool,
           std::function<bool(Key)> press)
      : truth_(truth), aims_(truth), pointTool_(std::move(pointTool)), press_(std::move(press)) {}

  // One look; true once the user has left and the window is gone.
  bool Step(const LocatorView& view, double now) {
    if (left_) {
      if (view.state == LocatorScreenState::kNoWindow) return true;
      if (now - leftAt_ > kKeyRetrySeconds) Leave(now);
      return false;
    }
    if (view.state != LocatorScreenState::kMessage) {
      pending_.reset();
      noCircleSince_.reset();
      return false;
    }
    if (!started_) MoveOn(now);
    const Eigen::Vector2d aimed = kPoints[point_];
    const Eigen::Vector2d aimedPixel = PixelFromNormalised(aimed, view.width, view.height);
    if (view.discs.empty()) {
      if (!noCircleSince_) noCircleSince_ = now;
      if (now - *noCircleSince_ > kNoCircleSeconds && now - restStart_ > kNoCircleSeconds) {
        std::cout << "test-point " << point_ + 1 << " aimed=" << aimedPixel.x() << ","
                  << aimedPixel.y() << " shown=none" << std::endl;
        NextPoint(now);
      }
      return false;
    }
    noCircleSince_.reset();
    if (view.discs.size() != 1 || now - restStart_ < kSettleSeconds) {
      pending_.reset();
      return false;
    }
    const Eigen::Vector2d seen = view.discs.front().centre;
    const bool confirmed = pending_ && (seen - *pending_).norm() <= 0.5;
    pending_ = seen;
    if (!confirmed) return false;

    const double error =
        (truth_.PointAt(NormalisedFromPixel(seen, view.width, view.height)) - truth_.PointAt(aimed))
            .norm();
    errors_.push_back(error);
    std::cout << "test-point " << point_ + 1 << " aimed=" << aimedPixel.x() << "," << aimedPixel.y()
              << " shown=" << seen.x() << "," << seen.y() << " error-mm=" << Millimetres(error)
              << std::endl;
    NextPoint(now);
    return false;
  }

 private:
  static constexpr double kSettleSeconds = 0.3;
  static constexpr double kNoCircleSeconds = 3.0;
  static constexpr double kKeyRetrySeconds = 3.0;
  inline static const std::vector<Eigen::Vector2d> kPoints = {
      {0.5, 0.5}, {0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}};

  void MoveOn(double now) {
    started_ = true;
    pending_.reset();
    restStart_ = now;
    pointTool_(RestAt(aims_.AimFor(kPoints[point_])));
  }

  void NextPoint(double now) {
    noCircleSince_.reset();
    if (++point_ < kPoints.size()) {
      MoveOn(now);
      return;
    }
    if (errors_.empty()) {
      std::cout << "test shown-nowhere" << std::endl;
    } else {
      std::cout << "test-error-mm median=" << Millimetres(Median(errors_))
                << " max=" << Millimetres(*std::max_element(errors_.begin(), errors_.end()))
                << " shown=" << errors_.size() << "/" << kPoints.size() << std::endl;
    }
    Leave(now);
  }

  void Leave(double now) {
    left_ = true;
    leftAt_ = now;
    press_(Key::kEscape);
  }

  const GroundTruthScreen& truth_;
  const MousePointer aims_;
  std::function<void(PointerScript)> pointTool_;
  std::function<bool(Key)> press_;
  bool started_ = false;
  size_t point_ = 0;
  double restStart_ = 0;
  std::optional<Eigen::Vector2d> pending_;
  std::optional<double> noCircleSince_;
  std::vector<double> errors_;
  bool left_ = false;
  double leftAt_ = 0;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in address-sanitizer builds: the font and message-bus
// libraries that Qt loads keep allocations they never free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
// Thread-sanitizer builds: Qt hands posted events between its own threads
// (the message-bus thread it starts) under locks the sanitizer cannot see,
// and the messaging library of the hosted service hands message data between
// its threads the same way (this list replaces the client library's). So
// is the X11 platform's hand-over of X events from its reader thread.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt5Core.so.5\n"
         "called_from_lib:libQt5XcbQpa.so.5\n"
         "called_from_lib:libzmq.so.5\n";
}
#endif

int main(int argc, char** argv) {
  std::cout.imbue(std::locale::classic());
  Settings settings;
  // The port the client library connects to, as the stand-in program takes it.
  settings.standin.commandPort = ResourceClient::CommandPort();
  if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), settings)) {
    std::cerr << Usage();
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::cerr << "simulated-user: no X display (set DISPLAY)\n";
    return 2;
  }
  // Screen pixels must be device pixels, as the locator's.
  qunsetenv("QT_SCALE_FACTOR");
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = LocatorScreen(settings.index);
  if (screen == nullptr) {
    std::cerr << "simulated-user: the display has no screen\n";
    return 1;
  }
  const QRect geometry = screen->geometry();
  GroundTruthScreen truth = GroundTruthScreen::Typical(geometry.width(), geometry.height());
  try {
    if (settings.truth) truth = GroundTruthScreen(*settings.truth);
  } catch (const std::invalid_argument& error) {
    std::cerr << "simulated-user: --truth: " << error.what() << "\n";
    return 2;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  // The tool rests aimed at the middle of the screen until the user acts.
  settings.standin.script = RestAt(MousePointer(truth).AimFor({0.5, 0.5}));
  auto service = std::make_unique<TrackingStandin>(settings.standin);
  if (!service->Start()) {
    std::cerr << "simulated-user: cannot bind the command or event port on 127.0.0.1\n";
    return 1;
  }
  std::cout << "ready command=" << service->CommandPort() << " event=" << service->EventPort() << "\n"
            << "screen index=" << settings.index << " width=" << geometry.width()
            << " height=" << geometry.height() << "\n"
            << "truth " << Numbers(truth.Location()) << std::endl;

  const std::string key = "screen_calibration" + std::to_string(settings.index);
  const std::optional<std::string> before = StoredBytes(*service, key);
  const int savesBefore = Saves(*service, key);
  const double start = SteadySeconds();
  int status = 0;
  // The pencil's current script, handed again to a restarted service.
  PointerScript pencil = settings.standin.script;
  auto pointTool = [&service, &pencil](PointerScript script) {
    pencil = script;
    service->SetPointerScript(std::move(script));
  };
  // Checks for the end after each look; true when the program ends.
  auto finished = [&]() {
    if (g_stop.load()) {
      app.exit(0);
      return true;
    }
    if (StoredBytes(*service, key) != before || Saves(*service, key) != savesBefore) {
      if (const std::optional<ScreenLocation> stored = StoredLocation(*service, key)) {
        // A reset stores the default location, which has nothing to do with
        // the true screen.
        if (settings.mode == 1) std::cout << "stored " << Numbers(*stored) << std::endl;
        else PrintJudgement(*stored, truth);
      } else {
        std::cout << "stored a value that is not a location" << std::endl;
      }
      app.exit(0);
      return true;
    }
    if (settings.timeout > 0 && SteadySeconds() - start > settings.timeout) {
      std::cerr << "simulated-user: no location was stored within " << settings.timeout
                << " seconds\n";
      status = 1;
      app.exit(1);
      return true;
    }
    return false;
  };

  QTimer timer;
  std::unique_ptr<UserSession> session;
  std::unique_ptr<MousePointer> mouse;
  std::unique_ptr<TestTour> tour;
  if (settings.mouse) {
    mouse = std::make_unique<MousePointer>(truth);
    timer.setInterval(settings.lookIntervalMs > 0 ? settings.lookIntervalMs : 20);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
      if (finished()) return;
      const QPoint at = QCursor::pos(screen) - geometry.topLeft();
      const Eigen::Vector2d normalised =
          NormalisedFromPixel({at.x() + 0.5, at.y() + 0.5}, geometry.width(), geometry.height());
      if (std::optional<PointerScript> script = mouse->Follow(normalised, SteadySeconds())) {
        pointTool(std::move(*script));
      }
    });
  } else {
    const XdotoolKeyboard keyboard;
    auto press = [keyboard](Key k) {
      std::cout << "key " << KeysymName(k) << std::endl;
      return keyboard.Press(k);
    };
    session = std::make_unique<UserSession>(screen, SimulatedUser(truth, settings.user), pointTool, press);
    if (settings.mode == 2) tour = std::make_unique<TestTour>(truth, pointTool, press);
    timer.setInterval(settings.lookIntervalMs > 0 ? settings.lookIntervalMs : 100);
    std::optional<LocatorScreenState> shown;
    int targets = 0;
    bool left = false;
    QObject::connect(&timer, &QTimer::timeout, [&, shown, targets, left]() mutable {
      if (finished()) return;
      const LocatorView& view = session->Look(SteadySeconds());
      // Stopped while looking (Ctrl-C reaches the locator too): what it saw
      // may be the locator's end, which is no news to report.
      if (g_stop.load()) return;
      if (view.state != shown) {
        shown = view.state;
        std::cout << "state " << ToString(view.state) << std::endl;
      }
      if (tour) {
        if (tour->Step(view, SteadySeconds())) app.exit(0);
        return;
      }
      if (session->User().TargetsVisited() != targets && view.marker) {
        targets = session->User().TargetsVisited();
        std::cout << "target " << targets << " pixel=" << view.marker->centre.x() << ","
                  << view.marker->centre.y() << std::endl;
      }
      // Left with Escape: done once the window has gone.
      if (settings.user.finish == SimulatedUser::Finish::kLeave && session->User().Finished()) {
        left = true;
      }
      if (left && view.state == LocatorScreenState::kNoWindow) app.exit(0);
    });
  }
  // Commands for the service, for tests of the locator against its faults.
  std::unique_ptr<QSocketNotifier> control;
  std::string controlText;
  const int commandPort = service->CommandPort();
  const int eventPort = service->EventPort();
  bool refusing = false;
  if (settings.controlFd >= 0) {
    control = std::make_unique<QSocketNotifier>(settings.controlFd, QSocketNotifier::Read);
    QObject::connect(control.get(), &QSocketNotifier::activated, [&]() {
      char buffer[256];
      const ssize_t n = read(settings.controlFd, buffer, sizeof buffer);
      if (n <= 0) {
        control->setEnabled(false);  // closed: no more commands
        return;
      }
      controlText.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = controlText.find('\n')) != std::string::npos;) {
        const std::string command = controlText.substr(0, end);
        controlText.erase(0, end + 1);
        bool ok = true;
        if (command == "service stop") {
          service->Stop();
        } else if (command == "service start") {
          // A fresh service as after a restart of the real one: new sessions
          // on the same two ports, the stored settings kept.
          TrackingStandin::Options options = settings.standin;
          options.commandPort = commandPort;
          options.eventPort = eventPort;
          options.script = pencil;
          auto fresh = std::make_unique<TrackingStandin>(options);
          const wire::ConfigSettings stored = service->Config();
          for (const wire::KeyValue& setting : stored.settings()) {
            fresh->SetConfigValue(setting.key(), setting.value());
          }
          fresh->RefuseConfigChanges(refusing);
          service->Stop();
          ok = fresh->Start();
          if (ok) service = std::move(fresh);
        } else if (command == "refuse-saves on" || command == "refuse-saves off") {
          refusing = command == "refuse-saves on";
          service->RefuseConfigChanges(refusing);
        } else {
          ok = false;
        }
        std::cout << "control " << command << ": " << (ok ? "ok" : "error") << std::endl;
      }
    });
  }
  timer.start();
  const int result = app.exec();
  service->Stop();
  return status != 0 ? status : result;
}
