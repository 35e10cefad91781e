#!/usr/bin/env bash
# The run command: installs the dependencies, builds what it runs (optimised
# build) and runs the screen locator against the stand-in tracking service,
# started through the launcher as the device software's launching program
# would, with a simulated user holding the pointing tool (or the mouse, for a
# person at the display). See --help.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
usage: bash scripts/run.sh [--index N] [--mode M] [--user sim|mouse]
                           [--aim-noise DEG] [--position-noise MM]

Builds the screen locator, the launcher and the simulated user (optimised
build), starts the stand-in tracking service and the locator through the
launcher, as the device software's launching program would, and has the
pointing tool aim at a ground-truth screen: a desk monitor of 0.27 mm pixels
standing behind the device.

  --index N           the screen to locate, counted from 0 (default 0)
  --mode M            0 locate the screen (default), 1 reset its stored
                      location, 2 test its stored location
  --user sim          (default) a simulated user watches the locator's screen,
                      presses Space, rests the tool on each target, and at the
                      end presses Enter to save; in test mode it aims at five
                      points, reads where the locator shows the tool, and
                      presses Escape
  --user mouse        the tool aims where the mouse is on the locator's screen
                      (needs a display): do the procedure by hand
  --aim-noise DEG     the simulated user's aim error per rest (RMS, degrees;
                      default 0)
  --position-noise MM its tip error per rest (RMS, millimetres; default 0)
  --help              show this text

Without a display (DISPLAY unset) everything runs on a private virtual X
server of one 1280x1024 screen. The run ends by itself once a location is
saved (Enter), the locator exits (Escape, a stored reset, the end of a test)
or Ctrl-C (exit status 130). After a save it prints the fitted location next
to the true one, the distance of each fitted corner from the true corner and
the on-screen pointing error (where a tool aimed at a point of the true
screen is shown by the fitted location, median and largest over 75 rays), in
millimetres. The stand-in service keeps its configuration in
build/run/service.json, so a test or reset run works on the location the last
locate run saved.

Exit status: the launcher's (0 a normal end; 1 the locator failed, or no
location was stored after it saved; 127 the locator could not be started);
1 when the stand-in service or the simulated user failed; 2 an argument was
refused; 130 Ctrl-C; other: the install or build step failed with it.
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
user=sim
aim_noise=0
position_noise=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --index|--mode)
      [ $# -ge 2 ] || fail_usage "$1 needs a value"
      [[ "$2" =~ ^-?[0-9]{1,10}$ ]] && [ "$2" -ge -2147483648 ] && [ "$2" -le 2147483647 ] ||
        fail_usage "$1 takes a whole number (32 bits), not '$2'"
      if [ "$1" = --index ]; then index=$2; else mode=$2; fi
      shift 2 ;;
    --user)
      [ $# -ge 2 ] || fail_usage "$1 needs a value"
      case "$2" in
        sim|mouse) user=$2 ;;
        *) fail_usage "--user must be sim or mouse, not '$2'" ;;
      esac
      shift 2 ;;
    --aim-noise|--position-noise)
      [ $# -ge 2 ] || fail_usage "$1 needs a value"
      [[ "$2" =~ ^[0-9]{1,4}(\.[0-9]{1,6})?$ ]] ||
        fail_usage "$1 takes a number from 0 to 9999 (such as 0.5), not '$2'"
      if [ "$1" = --aim-noise ]; then aim_noise=$2; else position_noise=$2; fi
      shift 2 ;;
    *) fail_usage "unknown argument '$1'" ;;
  esac
done
case "$mode" in
  0|1|2) ;;
  *) fail_usage "--mode must be 0 (locate), 1 (reset) or 2 (test), not '$mode'" ;;
esac
if [ "$user" = mouse ] && [ -z "${DISPLAY:-}" ]; then
  fail_usage "--user mouse needs a display (DISPLAY is not set)"
fi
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
# Standard output holds the result alone: what the install and the build say
# is progress, on standard error.
bash scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target locator-launch ScreenLocator simulated-user >&2

# --- run --------------------------------------------------------------------
# The stand-in service keeps its configuration here between runs.
mkdir -p build/run
exec bash scripts/run-locator.sh build/release "$index" "$mode" "$user" build/run/service.json \
  --aim-noise "$aim_noise" --position-noise "$position_noise"
