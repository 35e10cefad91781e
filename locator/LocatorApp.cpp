#include "locator/LocatorApp.h"

#include <QApplication>
#include <QSharedMemory>
#include <cstring>
#include <memory>

#include "locator/ScreenCalibration.h"
#include "locator/SharedMemoryKeys.h"

// Outside any namespace: the macro declares the resource unit's functions.
void RegisterLocatorResources() { Q_INIT_RESOURCE(screen_calib); }

int ReadSharedInt(QSharedMemory& segment) {
  if (!segment.attach(QSharedMemory::ReadWrite)) return 0;
  segment.lock();
  int value = 0;
  const void* data = segment.constData();
  // A foreign or stale segment under the key may be too short to hold the
  // value; it must not be read past its end.
  if (data != nullptr && segment.size() >= static_cast<int>(sizeof value)) {
    std::memcpy(&value, data, sizeof value);
  }
  segment.unlock();
  segment.detach();
  return value;
}

void CreateLocatorApp(LocatorApp& app, int& argc, char** argv) {
  app.application = new QApplication(argc, argv);

  auto indexSegment = std::make_unique<QSharedMemory>(ScreenIndexKey());
  auto modeSegment = std::make_unique<QSharedMemory>(ScreenModeKey());
  const int screenIndex = ReadSharedInt(*indexSegment);
  const int mode = ReadSharedInt(*modeSegment);

  RegisterLocatorResources();

  app.window = new ScreenCalibration(screenIndex, mode);
  app.window->ShowWindow();
  app.window->Start();
  // The segments themselves belong to the launching program.
}

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in address-sanitizer builds: the font and message-bus
// libraries that Qt loads keep allocations they never free. Those are not the
// locator's to fix.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
// Thread-sanitizer builds: Qt hands a queued call (the event and the copies
// of the signal's arguments) from the emitting thread to the receiving one
// under its own futex-based lock, which the sanitizer cannot see, so every
// argument of a queued signal would be reported as a race. The messaging
// library's own hand-over of message data between its threads is invisible to
// the sanitizer in the same way (this list replaces the client library's).
// So is the X11 platform's hand-over of X events from its reader thread to
// the GUI thread.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt5Core.so.5\n"
         "called_from_lib:libQt5XcbQpa.so.5\n"
         "called_from_lib:libzmq.so.5\n"
         "race:QMetaCallEvent::QMetaCallEvent\n"
         "race:QMetaType::create\n";
}
#endif
