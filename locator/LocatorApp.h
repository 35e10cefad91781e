#ifndef LOCATOR_LOCATORAPP_H
#define LOCATOR_LOCATORAPP_H

class QApplication;
class QSharedMemory;
class ScreenCalibration;

// What main keeps for the whole run. Neither object is ever deleted: the
// process normally ends inside ScreenCalibration's exit path.
struct LocatorApp {
  ScreenCalibration* window = nullptr;
  QApplication* application = nullptr;
  ~LocatorApp() {}
};

// The start-up sequence, on the GUI thread before the event loop: creates the
// Qt application from the arguments (untouched; Qt's own options apply), reads
// the screen index and the run mode from their shared-memory segments,
// registers the picture resource, creates the window for that screen and mode,
// shows it and connects it to the tracking service.
void CreateLocatorApp(LocatorApp& app, int& argc, char** argv);

// The signed 32-bit integer at offset 0 of the segment, read under the
// segment's lock. A segment that cannot be attached, or that is shorter than
// four bytes, reads as 0. The segment is detached again before returning.
int ReadSharedInt(QSharedMemory& segment);

// Registers the compiled-in resources (the instructions picture) with Qt's
// resource system. Harmless to call more than once.
void RegisterLocatorResources();

#endif  // LOCATOR_LOCATORAPP_H
