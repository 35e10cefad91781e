#!/usr/bin/env bash
# The run command: installs the dependencies, builds what it runs (optimised
# build) and starts the screen locator through the launcher, which hands it
# the screen index and the run mode as the device software's launching
# program would. See --help.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

usage() {
  cat <<'TEXT'
usage: bash scripts/run.sh [--index N] [--mode M]

Builds the screen locator (optimised build) and starts it through the
launcher, as the device software's launching program would.

  --index N   the screen to locate, counted from 0 (default 0)
  --mode M    0 locate the screen (default), 1 reset its stored location,
              2 test its stored location
  --help      show this text

Without a display (DISPLAY unset) the locator runs on a private virtual X
server of one 1280x1024 screen. Ctrl-C stops the run (exit status 130).
VORN_JOBS=N sets the number of parallel build jobs (default: all cores).
TEXT
}

fail_usage() {
  echo "run.sh: $1 (see bash scripts/run.sh --help)" >&2
  exit 2
}

# --- arguments, before anything is installed or built ----------------------
index=0
mode=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --index|--mode)
      [ $# -ge 2 ] || fail_usage "$1 needs a value"
      [[ "$2" =~ ^-?[0-9]{1,10}$ ]] && [ "$2" -ge -2147483648 ] && [ "$2" -le 2147483647 ] ||
        fail_usage "$1 takes a whole number (32 bits), not '$2'"
      if [ "$1" = --index ]; then index=$2; else mode=$2; fi
      shift 2 ;;
    *) fail_usage "unknown argument '$1'" ;;
  esac
done
case "$mode" in
  0|1|2) ;;
  *) fail_usage "--mode must be 0 (locate), 1 (reset) or 2 (test), not '$mode'" ;;
esac
jobs=${VORN_JOBS:-$(nproc)}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || fail_usage "VORN_JOBS must be a positive whole number, not '$jobs'"
# The locator shows an index that names no screen on the primary screen, but
# stores or reads the location under that index all the same.
if [ "$index" -lt 0 ]; then
  echo "run.sh: warning: screen $index names no screen; the locator uses the primary screen" >&2
elif [ -z "${DISPLAY:-}" ] && [ "$index" -ne 0 ]; then
  echo "run.sh: warning: the virtual display has one screen (0); screen $index names none, so the locator uses screen 0" >&2
fi

# --- dependencies and build -------------------------------------------------
launcher=build/release/tools/locator-launch/locator-launch
locator=build/release/locator/ScreenLocator
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target locator-launch ScreenLocator

# --- run --------------------------------------------------------------------
vorn_session
if [ -z "${DISPLAY:-}" ]; then
  vorn_virtual_display 1280x1024x24
  echo "no display: the locator runs on the virtual display $DISPLAY (Ctrl-C stops it)" >&2
fi

"$launcher" --index "$index" --mode "$mode" -- "$locator"
