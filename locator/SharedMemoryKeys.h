#ifndef LOCATOR_SHAREDMEMORYKEYS_H
#define LOCATOR_SHAREDMEMORYKEYS_H

#include <QString>

// The keys of the two shared-memory segments through which the launching
// program hands the locator its start-up parameters. Both programs read the
// keys from here, so they always agree. The environment variables
// VORN_SCREEN_INDEX_KEY and VORN_SCREEN_MODE_KEY replace the defaults for both
// programs (the launcher passes its environment on to the locator).
//
// Each segment holds a signed 32-bit integer at offset 0 in host byte order.

inline QString ScreenIndexKey() {
  const QString key = qEnvironmentVariable("VORN_SCREEN_INDEX_KEY");
  return key.isEmpty() ? QStringLiteral("com.vorn.ScreenLocator.SharedScreenIndex") : key;
}

inline QString ScreenModeKey() {
  const QString key = qEnvironmentVariable("VORN_SCREEN_MODE_KEY");
  return key.isEmpty() ? QStringLiteral("com.vorn.ScreenLocator.SharedScreenMode") : key;
}

#endif  // LOCATOR_SHAREDMEMORYKEYS_H
