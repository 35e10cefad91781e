/*
 * Fills a LocatorApp from the command line, then returns its event loop's exit code.
 */
#include <QApplication>

#include "locator/LocatorApp.h"

int main(int argc, char** argv) {
  LocatorApp app;
  CreateLocatorApp(app, argc, argv);
  return app.application->exec();
}
