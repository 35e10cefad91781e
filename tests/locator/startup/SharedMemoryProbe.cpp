// Prints what the locator reads from its two shared-memory segments: the
// screen index and the run mode, separated by a blank.

#include <QSharedMemory>
#include <iostream>

#include "locator/LocatorApp.h"
#include "locator/SharedMemoryKeys.h"

int main() {
  QSharedMemory indexSegment(ScreenIndexKey());
  QSharedMemory modeSegment(ScreenModeKey());
  const int index = ReadSharedInt(indexSegment);
  const int mode = ReadSharedInt(modeSegment);
  std::cout << index << ' ' << mode << '\n';
  return 0;
}
