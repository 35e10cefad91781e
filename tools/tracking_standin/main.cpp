// The stand-in tracking service as a program, for running the locator and
// whole-program tests without a device. See TrackingStandin.h for what it
// answers and publishes, and Usage() below for its options and commands.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DataStructures/MessageConverters.h"
#include "client/link/ResourceClient.h"
#include "tools/tracking_standin/TrackingStandin.h"
#include "values/Json.h"

namespace {

using Vorn::Tools::MalformedKind;
using Vorn::Tools::PointerScript;
using Vorn::Tools::TrackingStandin;

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

const char* Usage() {
  return "usage: tracking-standin [options]\n"
         "  --command-port N   command port on 127.0.0.1 (default 6438, or the client's\n"
         "                     VORN_SERVICE_COMMAND_PORT when set; 0: any free port)\n"
         "  --event-port N     event port (default 0: any free port)\n"
         "  --announce MODE    event port in authentication replies: actual, absent or zero\n"
         "  --fps F            frame events per second (default 100; 0: none)\n"
         "  --pid-mode MODE    focused process in frame events: client (default) or zero\n"
         "  --store FILE       configuration store, read at start, written after each change\n"
         "  --no-config-events do not publish set configuration as configuration events\n"
         "  --die-after S      end abruptly after S seconds, as a crashed service would\n"
         "The link keys are read from the environment as the client reads them.\n"
         "Prints 'ready command=<port> event=<port>', then takes commands on standard input:\n"
         "  pause-frames on|off, pause-all on|off, refuse-saves on|off, invalidate,\n"
         "  stall TYPE [MS],\n"
         "  malformed-reply KIND, malformed-event KIND (garbage, first-of-two, final,\n"
         "  truncated, oversized, empty-final, over-cap, wrong-key),\n"
         "  publish config|policy|devices, log TEXT, set KEY JSON, save FILE,\n"
         "  restart-events [PORT], step TX TY TZ AX AY AZ HOLD MOVE, script-clear,\n"
         "  script-loop on|off, requests, quit\n";
}

// Succeeds only when the whole text is one number. For example, "12x" fails because the parse
// stops before the end, "" fails with an error, and "+5" or " 5" fail because from_chars takes no
// sign or space. On a parse error, value is left unchanged.
template <class T>
bool ParseNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// Covers the four outcomes. The trailing return is reached only for a value outside them.
const char* ReplyName(Vorn::Tools::ReplyOutcome outcome) {
  switch (outcome) {
    case Vorn::Tools::ReplyOutcome::Pending:
      return "pending";
    case Vorn::Tools::ReplyOutcome::Withheld:
      return "withheld";
    case Vorn::Tools::ReplyOutcome::Sent:
      return "sent";
    case Vorn::Tools::ReplyOutcome::Failed:
      return "failed";
  }
  return "?";
}

// Writes `kind` only on an exact match. An unknown word leaves it unchanged and makes Dispatch
// fall through to "unknown command or arguments".
bool ParseKind(const std::string& text, MalformedKind& kind) {
  static const std::pair<const char*, MalformedKind> kKinds[] = {
      {"garbage", MalformedKind::Garbage},       {"first-of-two", MalformedKind::MalformedFirstOfTwo},
      {"final", MalformedKind::MalformedFinal},  {"truncated", MalformedKind::Truncated},
      {"oversized", MalformedKind::OversizedPart}, {"empty-final", MalformedKind::EmptyFinalPart},
      {"over-cap", MalformedKind::OverCap},      {"wrong-key", MalformedKind::WrongKey},
  };
  for (const auto& k : kKinds) {
    if (text == k.first) {
      kind = k.second;
      return true;
    }
  }
  return false;
}

// Only the exact lowercase words count, so "ON" or "1" fail. On failure, `on` is not written,
// which matters where the target is m_loop.
bool ParseSwitch(const std::string& text, bool& on) {
  if (text == "on") return on = true, true;
  if (text == "off") return on = false, true;
  return false;
}

class CommandShell {
 public:
  explicit CommandShell(TrackingStandin& standin) : m_standin(standin) {}

  // False when the command asks to quit.
  bool Run(const std::string& line) {
    std::istringstream in(line);
    // The classic locale keeps word splitting independent of the user's environment.
    in.imbue(std::locale::classic());
    std::string command;
    // A blank or all-space line gets no reply at all, not even "ok".
    if (!(in >> command)) return true;
    std::vector<std::string> args;
    for (std::string word; in >> word;) args.push_back(word);
    // Quit prints no "ok". The caller ends the main loop.
    if (command == "quit") return false;
    std::string error = Dispatch(command, args, line);
    // Every other command ends with exactly one "ok" or "error ..." line. Commands that print
    // data, such as requests and restart-events, print it before this line, and endl flushes the
    // lot for a driver reading the pipe.
    std::cout << (error.empty() ? std::string("ok") : "error " + error) << std::endl;
    return true;
  }

 private:
  // Returns an empty string on success, otherwise the error text. Each branch tests the command
  // word, the argument count and the argument parse together, so a wrong count or an unparseable
  // switch or kind falls to the last branch.
  std::string Dispatch(const std::string& command, const std::vector<std::string>& args, const std::string& line) {
    bool on = false;
    MalformedKind kind = MalformedKind::Garbage;
    if (command == "pause-frames" && args.size() == 1 && ParseSwitch(args[0], on)) {
      m_standin.PauseFrames(on);
    } else if (command == "pause-all" && args.size() == 1 && ParseSwitch(args[0], on)) {
      m_standin.PauseAll(on);
    } else if (command == "refuse-saves" && args.size() == 1 && ParseSwitch(args[0], on)) {
      m_standin.RefuseConfigChanges(on);
    } else if (command == "invalidate" && args.empty()) {
      m_standin.InvalidateSessions();
    } else if (command == "stall" && (args.size() == 1 || args.size() == 2)) {
      int32_t type = 0;
      int64_t delay = -1;
      // The delay defaults to -1, so "stall 202" withholds the next 202 reply for good, while
      // "stall 202 300" answers it after 300 ms.
      if (!ParseNumber(args[0], type) || (args.size() == 2 && !ParseNumber(args[1], delay))) return "bad number";
      m_standin.StallNextRequest(type, std::chrono::milliseconds(delay));
    } else if (command == "malformed-reply" && args.size() == 1 && ParseKind(args[0], kind)) {
      m_standin.MalformNextReply(kind);
    } else if (command == "malformed-event" && args.size() == 1 && ParseKind(args[0], kind)) {
      if (!m_standin.PublishMalformed(kind)) return "not published";
    } else if (command == "publish" && args.size() == 1) {
      // An unknown target yields false and is reported the same way as a failed publish.
      bool done = args[0] == "config"    ? m_standin.PublishConfigEvent()
                  : args[0] == "policy"  ? m_standin.PublishPolicyEvent()
                  : args[0] == "devices" ? m_standin.PublishDevicesEvent()
                                         : false;
      if (!done) return "not published";
    } else if (command == "log" && !args.empty()) {
      // The text is cut from the raw line rather than the split words, so inner spacing survives.
      // One character after "log" is skipped, so "log hello  world" publishes "hello  world".
      if (!m_standin.PublishLog(line.substr(line.find("log") + 4))) return "not published";
    } else if (command == "set" && args.size() >= 2) {
      // The JSON is cut from the raw line just after the key's first occurrence following "set",
      // so values containing spaces survive the split. For "set rate 1.5", find gives 4, plus 4 is
      // 8, and the text read is " 1.5".
      size_t start = line.find(args[0], line.find("set") + 3) + args[0].size();
      std::istringstream json(line.substr(start));
      ::Value value = ::Value::Nothing();
      ReadJson(json, value);
      // The value starts as Nothing. One that still holds std::monostate after reading is
      // rejected, and nothing is stored.
      if (value.Get<std::monostate>()) return "bad JSON";
      Vorn::Message::Value wireValue;
      Vorn::ValueToMessage(value, &wireValue);
      m_standin.SetConfigValue(args[0], wireValue);
    } else if (command == "save" && args.size() == 1) {
      if (!m_standin.SaveConfig(args[0])) return "not saved";
    } else if (command == "restart-events" && args.size() <= 1) {
      int port = 0;
      if (args.size() == 1 && !ParseNumber(args[0], port)) return "bad number";
      // A result of 0 means the rebind failed. Otherwise the new port is printed before "ok", so a
      // driver can reconnect subscribers.
      int bound = m_standin.RestartEvents(port);
      if (bound == 0) return "not bound";
      std::cout << "event=" << bound << std::endl;
    } else if (command == "step" && args.size() == 8) {
      double v[8];
      for (size_t i = 0; i < 8; ++i) {
        if (!ParseNumber(args[i], v[i])) return "bad number";
      }
      m_steps.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7]});
      m_standin.SetPointerScript(PointerScript(m_steps, m_loop));
    } else if (command == "script-clear" && args.empty()) {
      m_steps.clear();
      m_standin.SetPointerScript(PointerScript(m_steps, m_loop));
    } else if (command == "script-loop" && args.size() == 1 && ParseSwitch(args[0], m_loop)) {
      m_standin.SetPointerScript(PointerScript(m_steps, m_loop));
    } else if (command == "requests" && args.empty()) {
      // The dropped count is printed only when it is not zero. Each record's parts are listed with
      // "+" marking the more flag, for example "parts=120+,64".
      if (std::size_t dropped = m_standin.RequestsDropped()) std::cout << "requests dropped=" << dropped << '\n';
      for (const Vorn::Tools::RequestRecord& r : m_standin.Requests()) {
        std::cout << "request type=" << r.type << " session=" << r.sessionId << " status=" << r.status << " parts=";
        for (size_t i = 0; i < r.partSizes.size(); ++i) {
          std::cout << (i ? "," : "") << r.partSizes[i] << (r.partMore[i] ? "+" : "");
        }
        std::cout << " reply=" << ReplyName(r.reply) << '\n';
      }
    } else {
      return "unknown command or arguments";
    }
    return std::string();
  }

  TrackingStandin& m_standin;
  std::vector<PointerScript::Step> m_steps;
  bool m_loop = true;
};

}  // namespace

int main(int argc, char** argv) {
  std::cout.imbue(std::locale::classic());
  TrackingStandin::Options options;
  // A command from standard input has no one waiting on a short clock; only
  // a service thread that hangs should end it.
  options.controlTimeout = std::chrono::minutes(2);
  // The port the client library would connect to, so that one setting points
  // both at the same port.
  options.commandPort = ResourceClient::CommandPort();
  // A negative value means the process never dies on its own.
  double dieAfter = -1.0;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last falls through to the error branch.
    bool hasValue = i + 1 < args.size();
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::cout << Usage();
      return 0;
    } else if (a == "--command-port" && hasValue) {
      ok = ParseNumber(args[++i], options.commandPort);
    } else if (a == "--event-port" && hasValue) {
      ok = ParseNumber(args[++i], options.eventPort);
    } else if (a == "--announce" && hasValue) {
      const std::string& v = args[++i];
      if (v == "actual") options.announce = TrackingStandin::EventPortAnnouncement::Actual;
      else if (v == "absent") options.announce = TrackingStandin::EventPortAnnouncement::Absent;
      else if (v == "zero") options.announce = TrackingStandin::EventPortAnnouncement::Zero;
      else ok = false;
    } else if (a == "--fps" && hasValue) {
      ok = ParseNumber(args[++i], options.framesPerSecond);
    } else if (a == "--pid-mode" && hasValue) {
      const std::string& v = args[++i];
      if (v == "client") options.pidMode = TrackingStandin::PidMode::Client;
      else if (v == "zero") options.pidMode = TrackingStandin::PidMode::Zero;
      else ok = false;
    } else if (a == "--store" && hasValue) {
      options.storePath = args[++i];
    } else if (a == "--no-config-events") {
      options.publishConfigChanges = false;
    } else if (a == "--die-after" && hasValue) {
      ok = ParseNumber(args[++i], dieAfter);
    } else {
      ok = false;
    }
    // Bad options exit with 2, a failed Start with 1, and die-after with 3, so a driver can tell
    // them apart.
    if (!ok) {
      std::cerr << "tracking-standin: bad option " << a << "\n" << Usage();
      return 2;
    }
  }

  // The handlers only set g_stop. Stop runs later on this thread, outside the handler.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  TrackingStandin standin(options);
  if (!standin.Start()) {
    std::cerr << "tracking-standin: cannot bind the command or event port on 127.0.0.1\n";
    return 1;
  }
  // The actual ports matter when 0 asked for any free port. endl flushes them so a waiting driver
  // sees them at once.
  std::cout << "ready command=" << standin.CommandPort() << " event=" << standin.EventPort() << std::endl;

  const auto start = std::chrono::steady_clock::now();
  CommandShell shell(standin);
  bool input = true;
  std::string pending;
  while (!g_stop.load()) {
    // Checked once per pass, so the death comes at most about 50 ms late, or later if a command is
    // running.
    if (dieAfter >= 0.0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= dieAfter) {
      // Skips destructors and Stop, so sockets close only as the process ends.
      std::_Exit(3);  // no clean-up: peers see the service vanish
    }
    // After end of input, stdin is not polled again, since it would stay readable and spin. The
    // loop just sleeps until a signal arrives.
    if (!input) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // The 50 ms timeout bounds how late g_stop and die-after are noticed. A poll interrupted by a
    // signal returns -1 and loops back to the check.
    if (poll(&fd, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    // A return of 0 is end of input. An error likewise stops reading.
    if (got <= 0) {
      input = false;  // keep serving until a signal ends it
      continue;
    }
    // A partial line waits in `pending` for its newline. A last line with no newline before end of
    // input is never run.
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      // Lines already buffered after a quit still run before the loop ends.
      if (!shell.Run(line)) g_stop.store(true);
    }
  }
  // Reached on quit or a signal, but not after die-after.
  standin.Stop();
  return 0;
}
