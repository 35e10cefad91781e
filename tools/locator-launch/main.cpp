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
// the signal's number (130 for Ctrl-C), as a shell reports it. Such a signal
// that arrives before the locator starts ends the launcher the same way, with
// the segments removed and the locator never started.

#include <QCoreApplication>
#include <QProcess>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QStringList>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  // A segment found under the key may be removed by its owner between the
  // failed create and the attach: then create again.
  bool ready = false;
  for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
    ready = segment->create(bytes) ||
            (segment->error() == QSharedMemory::AlreadyExists && segment->attach());
    if (!ready && segment->error() != QSharedMemory::NotFound) break;
  }
  if (!ready) {
    std::cerr << "locator-launch: cannot create the segment "
              << key.toStdString() << ": "
              << segment->errorString().toStdString() << "\n";
    return nullptr;
  }
  segment->lock();
  const size_t count = std::min<size_t>(sizeof value, segment->size());
  std::memcpy(segment->data(), &value, count);
  segment->unlock();
  return segment;
}

// Reports a run ended on request; the status a shell gives for the signal.
int Stopped(int number) {
  std::cerr << "locator-launch: stopped ("
            << (number == SIGINT ? "Ctrl-C" : number == SIGTERM ? "SIGTERM" : "SIGHUP")
            << ")\n";
  return 128 + number;
}

// For tests of the start-up: when VORN_LAUNCH_HOLD_FD names an open
// descriptor, waits (segments made, stop signals still held pending) until
// its other end is closed, so a test can signal the launcher at that point.
void HoldForTests() {
  int fd = -1;
  const QByteArray text = qgetenv("VORN_LAUNCH_HOLD_FD");
  if (text.isEmpty() || !ParseInt(text.constData(), fd) || fd < 0) return;
  char byte = 0;
  ssize_t got = 0;
  do {
    got = read(fd, &byte, 1);
  } while (got > 0 || (got < 0 && errno == EINTR));
  close(fd);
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

  // Termination must never find the segments without the handlers that
  // remove them: the stop signals stay blocked (held pending) from before the
  // segments exist until the handlers are in place. Blocked before anything
  // starts a thread, so every thread inherits the mask and a signal can only
  // be taken by this one once it is unblocked here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, number);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QCoreApplication app(argc, argv);
  if (pipe(signalPipe) != 0) {
    std::cerr << "locator-launch: cannot create a pipe\n";
    return 1;
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);

  const auto indexSegment = WriteSegment(ScreenIndexKey(), index, bytes);
  const auto modeSegment = WriteSegment(ScreenModeKey(), mode, bytes);
  if (!indexSegment || !modeSegment) return 1;
  HoldForTests();

  // A signal that came while blocked is taken now. The locator inherits the
  // mask it starts with, so these are unblocked even when this program was
  // started with them blocked.
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  if (stopSignal != 0) return Stopped(stopSignal);

  QStringList arguments;
  for (int i = programArg + 1; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QProcess locator;
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    unsigned char byte = 0;
    const qint64 pid = locator.processId();
    if (read(signalPipe[0], &byte, 1) == 1 && pid > 0) kill(static_cast<pid_t>(pid), byte);
  });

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
    if (stop != 0) return Stopped(stop);
    std::cerr << "locator-launch: " << argv[programArg] << " was ended by a signal\n";
    return 1;
  }
  return locator.exitCode();
}
