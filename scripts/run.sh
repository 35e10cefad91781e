#!/usr/bin/env bash
# The run command: installs the dependencies, builds the optimised build and
# starts the screen locator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${VORN_JOBS:-$(nproc)}"
exe=build/release/locator/ScreenLocator
if [ ! -x "$exe" ]; then
  echo "the locator is not built yet" >&2
  exit 1
fi
exec "$exe" "$@"
