// Stands in for the launching program of the device software: it hands the
// screen locator its screen index and run mode through the two shared-memory
// segments, starts it, keeps the segments until it has exited, and returns its
// exit status.
//
// Usage: locator-launch [--index N] [--mode M] [--segment-bytes K] -- <program> [args...]
//   --index N           screen index to write (default 0)
//   --mode M            run mode to write: 0 locate, 1 reset, 2 test (default 0)
//   --segment-bytes K   size of each segment (default 4); fewer than 4 bytes
//                       makes segments too short to hold the value
// The keys come from locator/SharedMemoryKeys.h (environment overrides apply to
// both programs alike). The locator inherits this program's environment.
// SIGTERM, SIGINT and SIGHUP are passed on to the locator; the launcher still
// waits for it and removes the segments, which would otherwise outlive it.
// A locator that such a signal ended was stopped on request (Ctrl-C is the
// way to end a run): the launcher says so in one line and exits with 128 plus
// the signal's number (130 for Ctrl-C), as a shell reports it.

#include <QCoreApplication>
#include <QProcess>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QStringList>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "locator/SharedMemoryKeys.h"

namespace {

// Written by the signal handler, read by the event loop.
int signalPipe[2] = {-1, -1};
// The last stop signal received, set by the handler itself: the locator may
// end (a terminal's Ctrl-C reaches it directly) before the loop reads the pipe.
volatile sig_atomic_t stopSignal = 0;

void OnSignal(int number) {
  stopSignal = number;
  const unsigned char byte = static_cast<unsigned char>(number);
  // Nothing to do when the pipe is full: a signal is already pending.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

bool ParseInt(const char* text, int& value) {
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

int Usage() {
  std::cerr << "usage: locator-launch [--index N] [--mode M] [--segment-bytes K]"
               " -- <program> [args...]\n";
  return 2;
}

// Creates the segment (or takes over a stale one under the same key) and
// writes the value at offset 0, as much of it as the segment holds.
std::unique_ptr<QSharedMemory> WriteSegment(const QString& key, int value,
                                            int bytes) {
  auto segment = std::make_unique<QSharedMemory>(key);
  if (!segment->create(bytes)) {
    if (segment->error() != QSharedMemory::AlreadyExists || !segment->attach()) {
      std::cerr << "locator-launch: cannot create the segment "
                << key.toStdString() << ": "
                << segment->errorString().toStdString() << "\n";
      return nullptr;
    }
  }
  segment->lock();
  const size_t count = std::min<size_t>(sizeof value, segment->size());
  std::memcpy(segment->data(), &value, count);
  segment->unlock();
  return segment;
}

}  // namespace

int main(int argc, char** argv) {
  int index = 0;
  int mode = 0;
  int bytes = 4;
  int programArg = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      programArg = i + 1;
      break;
    }
    if (i + 1 >= argc) return Usage();
    int* target = arg == "--index"           ? &index
                  : arg == "--mode"          ? &mode
                  : arg == "--segment-bytes" ? &bytes
                                             : nullptr;
    if (target == nullptr || !ParseInt(argv[++i], *target)) return Usage();
  }
  if (programArg < 0 || programArg >= argc || bytes < 1) return Usage();

  QCoreApplication app(argc, argv);
  const auto indexSegment = WriteSegment(ScreenIndexKey(), index, bytes);
  const auto modeSegment = WriteSegment(ScreenModeKey(), mode, bytes);
  if (!indexSegment || !modeSegment) return 1;

  QStringList arguments;
  for (int i = programArg + 1; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  if (pipe(signalPipe) != 0) {
    std::cerr << "locator-launch: cannot create a pipe\n";
    return 1;
  }
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QProcess locator;
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    unsigned char byte = 0;
    const qint64 pid = locator.processId();
    if (read(signalPipe[0], &byte, 1) == 1 && pid > 0) kill(static_cast<pid_t>(pid), byte);
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);

  locator.setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(&locator,
                   QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                   &app, &QCoreApplication::quit);
  locator.start(QString::fromLocal8Bit(argv[programArg]), arguments);
  if (!locator.waitForStarted(-1)) {
    std::cerr << "locator-launch: cannot start " << argv[programArg] << ": "
              << locator.errorString().toStdString() << "\n";
    return 127;
  }
  if (locator.state() != QProcess::NotRunning) QCoreApplication::exec();
  if (locator.exitStatus() != QProcess::NormalExit) {
    const int stop = stopSignal;
    if (stop != 0) {
      std::cerr << "locator-launch: stopped ("
                << (stop == SIGINT ? "Ctrl-C" : stop == SIGTERM ? "SIGTERM" : "SIGHUP")
                << ")\n";
      return 128 + stop;
    }
    std::cerr << "locator-launch: " << argv[programArg] << " was ended by a signal\n";
    return 1;
  }
  return locator.exitCode();
}
