#!/usr/bin/env bash
# The run command: installs the dependencies, builds the optimised build and
# starts the screen locator through the launcher, which hands it the screen
# index and the run mode as the device software's launching program would.
#   bash scripts/run.sh [--index N] [--mode M]
#     --index N   screen to locate (default 0)
#     --mode M    0 locate (default), 1 reset, 2 test
# Without a display (DISPLAY unset) the locator runs on a private virtual X
# server; stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${VORN_JOBS:-$(nproc)}"
launcher=build/release/tools/locator-launch/locator-launch
locator=build/release/locator/ScreenLocator
for exe in "$launcher" "$locator"; do
  if [ ! -x "$exe" ]; then
    echo "$exe is not built" >&2
    exit 1
  fi
done

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display_number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display_number"
  echo "no display: the locator runs on the virtual display $DISPLAY (Ctrl-C stops it)" >&2
fi

"$launcher" "$@" -- "$locator"
