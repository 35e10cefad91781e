#!/usr/bin/env bash
# The run itself, once everything is built (run.sh checks the arguments,
# installs and builds, then calls this; the end-to-end test calls it too):
#
#   bash scripts/run-locator.sh BUILD_DIR INDEX MODE USER STORE [simulated-user options]
#
# Starts the simulated user (which hosts the stand-in tracking service, its
# configuration kept in the file STORE) on a free command port, then the
# locator through the launcher with the screen INDEX and run MODE, against
# that service; USER is sim or mouse. Without DISPLAY both run on a private
# virtual X server. Progress goes to standard error, the result to standard
# output; the exit status is the one run.sh documents.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

[ $# -ge 5 ] || { echo "usage: run-locator.sh BUILD_DIR INDEX MODE USER STORE [options]" >&2; exit 2; }
build=$1 index=$2 mode=$3 user=$4 store=$5
shift 5
launcher=$build/tools/locator-launch/locator-launch
locator=$build/locator/ScreenLocator
simulated_user=$build/tools/simulated_user/simulated-user
for program in "$launcher" "$locator" "$simulated_user"; do
  [ -x "$program" ] || { echo "run-locator.sh: $program is not built" >&2; exit 1; }
done

# A stop signal is passed on to both programs once they run; the run then
# ends as they do. Taken from the start: a stop while the virtual display
# starts ends the run once the display is up, by the cleanup.
stop_signal=""
on_stop() {
  stop_signal=$1
  [ -n "${follow_pid:-}" ] && kill -TERM "$follow_pid" 2>/dev/null
  [ -n "${launcher_pid:-}" ] && kill "-$1" "$launcher_pid" 2>/dev/null
  [ -n "${user_pid:-}" ] && kill -TERM "$user_pid" 2>/dev/null
}
trap 'on_stop INT' INT
trap 'on_stop TERM' TERM
trap 'on_stop HUP' HUP

# Stopped before the launcher started: the one line it would have printed.
exit_stopped() {
  case "$stop_signal" in
    INT) echo "run-locator.sh: stopped (Ctrl-C)" >&2; exit 130 ;;
    TERM) echo "run-locator.sh: stopped (SIGTERM)" >&2; exit 143 ;;
    HUP) echo "run-locator.sh: stopped (SIGHUP)" >&2; exit 129 ;;
  esac
}

vorn_session
if [ -z "${DISPLAY:-}" ]; then
  vorn_virtual_display 1280x1024x24 || { exit_stopped; exit 1; }
  exit_stopped
  echo "no display: the locator runs on the virtual display $DISPLAY (Ctrl-C stops it)" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-run-XXXXXX")
vorn_cleanup_dirs+=("$work")
log=$work/user.log

# Waits up to $2 tenths of a second for process $1 to end; true once it has.
await_end() {
  local tenths=$2
  while [ "$tenths" -gt 0 ] && kill -0 "$1" 2>/dev/null; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  ! kill -0 "$1" 2>/dev/null
}

# Waits for process $1 to end and returns its status. A trapped signal (a
# second Ctrl-C) interrupts `wait`, which then waits again: nothing the run
# started may outlive it, nor the virtual display end under a program on it.
reap() {
  while kill -0 "$1" 2>/dev/null; do
    wait "$1" 2>/dev/null
    [ $? -eq 127 ] && break  # no child of this shell (any more)
  done
  wait "$1" 2>/dev/null
}

# The simulated user's lines as progress (less those the result restates);
# the whole output stays in the log. tail follows the log up to a tenth of a
# second behind, so a stop ends it at once (follow_pid): a line it had not
# passed on yet would come after the launcher's line saying it stopped.
user_options=(--index "$index" --mode "$mode" --user "$user" --command-port 0 --store "$store")
# A simulated user that gets stuck ends the run instead of leaving it hanging.
[ "$user" = sim ] && user_options+=(--timeout 600)
: >"$log"
"$simulated_user" "${user_options[@]}" "$@" >"$log" 2>&1 &
user_pid=$!
mkfifo "$work/progress"
sed -u -e '/^\(ready\|stored\|corner-error-mm\|pointing-error-mm\|test\|test-point\|test-error-mm\) /d' \
  -e 's/^/  user: /' <"$work/progress" >&2 &
relay_pid=$!
# Opened here, so the relay has its writer before tail is even started, and
# sees the end of its input however early tail ends.
exec {relay_fd}>"$work/progress"
tail -n +1 -s 0.1 --pid="$user_pid" -f "$log" >&"$relay_fd" &
follow_pid=$!
exec {relay_fd}>&-
[ -n "$stop_signal" ] && kill -TERM "$follow_pid"

# The service's command port, once it listens.
port=""
for _ in $(seq 600); do
  port=$(sed -n 's/^ready command=\([0-9]*\) .*/\1/p' "$log" 2>/dev/null)
  [ -n "$port" ] && break
  kill -0 "$user_pid" 2>/dev/null || break
  [ -n "$stop_signal" ] && break
  sleep 0.1
done
if [ -z "$port" ] || [ -n "$stop_signal" ]; then
  kill -TERM "$user_pid" 2>/dev/null
  reap "$user_pid"
  reap "$follow_pid"
  reap "$relay_pid"
  exit_stopped
  echo "run-locator.sh: the stand-in tracking service did not start" >&2
  exit 1
fi

VORN_SERVICE_COMMAND_PORT=$port "$launcher" --index "$index" --mode "$mode" -- "$locator" &
launcher_pid=$!

# Whichever ends first; a trapped signal interrupts the wait, which resumes.
launcher_status="" user_status=""
while [ -z "$launcher_status" ] && [ -z "$user_status" ]; do
  ended=""
  wait -n -p ended "$launcher_pid" "$user_pid"
  status=$?
  if [ "${ended:-}" = "$launcher_pid" ]; then launcher_status=$status
  elif [ "${ended:-}" = "$user_pid" ]; then user_status=$status
  fi
done
if [ -n "$launcher_status" ]; then
  # The simulated user ends by itself once it sees the save, the reset or the
  # window gone, at its next look (a tenth of a second, more on a loaded
  # machine); a user at the mouse, who may have left with Escape, does not.
  if [ "$user" = sim ]; then await_end "$user_pid" 150; else await_end "$user_pid" 30; fi
  kill -TERM "$user_pid" 2>/dev/null
  reap "$user_pid"
elif [ -n "$stop_signal" ]; then
  # A launcher started as the stop came can have missed the signal (a
  # background job starts with SIGINT ignored, until it takes it): it is sent
  # again each second until the launcher ends.
  until await_end "$launcher_pid" 10; do kill "-$stop_signal" "$launcher_pid" 2>/dev/null; done
  reap "$launcher_pid"
  launcher_status=$?
else
  # After a save the locator exits by itself; else the user gave up.
  [ "$user_status" -eq 0 ] && await_end "$launcher_pid" 100
  if kill -0 "$launcher_pid" 2>/dev/null && [ -z "$stop_signal" ]; then
    [ "$user_status" -eq 0 ] && echo "run-locator.sh: the locator did not end; stopping it" >&2
    stopped_launcher=1
    kill -TERM "$launcher_pid" 2>/dev/null
  fi
  reap "$launcher_pid"
  launcher_status=$?
fi
reap "$follow_pid"
reap "$relay_pid"

# --- the result ----------------------------------------------------------------
line() { sed -n "s/^$1 //p" "$log" | tail -n 1; }
stored=$(line stored)
truth=$(line truth)
status=$launcher_status
# The header of a location and its rows: a label and the nine numbers in
# three groups of three, for awk.
location_rows='
  function header() {
    print "location (mm): bottom-left corner x y z, horizontal edge x y z, vertical edge x y z"
  }
  function row(name, text,   n, v, i, out) {
    n = split(text, v, " ")
    out = sprintf("  %-7s", name)
    for (i = 1; i <= n; ++i) out = out sprintf("%s%9.2f", (i % 3 == 1 && i > 1) ? "   " : "", v[i])
    print out
  }'
if [ -n "$stop_signal" ]; then
  :  # the launcher said how it was stopped
elif [ "$mode" = 0 ] && [ -n "$stored" ]; then
  LC_ALL=C awk -v fitted="$stored" -v truth="$truth" \
    -v corners="$(line corner-error-mm)" -v pointing="$(line pointing-error-mm)" "$location_rows"'
    BEGIN {
      header()
      row("fitted", fitted)
      row("true", truth)
      split(corners, c, " "); split(pointing, p, " ")
      sub("max=", "", c[5]); sub("median=", "", p[1]); sub("max=", "", p[2])
      printf "corner error (mm): bottom-left %.3f, bottom-right %.3f, top-left %.3f, top-right %.3f (largest %.3f)\n", c[1], c[2], c[3], c[4], c[5]
      printf "on-screen pointing error (mm): median %.3f, largest %.3f\n", p[1], p[2]
    }'
elif [ "$mode" = 0 ] && [ "$launcher_status" = 0 ]; then
  echo "no location was saved"
  # The simulated user always saves: the locator ended without it.
  [ "$user" = sim ] && status=1
elif [ "$mode" = 1 ] && [ -n "$stored" ]; then
  # Screen 0 gets the default location, any other screen nine zeros, which
  # read back as no location.
  LC_ALL=C awk -v stored="$stored" -v index_="$index" "$location_rows"' BEGIN {
    n = split(stored, v, " "); zero = 1
    for (i = 1; i <= n; ++i) if (v[i] + 0 != 0) zero = 0
    if (zero) printf "the reset cleared the location of screen %s (nine zeros, read back as no location):\n", index_
    else printf "the reset stored the default location of screen %s:\n", index_
    header(); row(zero ? "cleared" : "default", stored) }'
elif [ "$mode" = 2 ] && grep -q '^test' "$log"; then
  echo "test: where the locator shows the tool, against where it aims (pixels):"
  sed -n -e 's/^test-point \([0-9]*\) aimed=\([^ ]*\) shown=none$/  point \1: aimed at \2, not shown (off the screen)/p' \
    -e 's/^test-point \([0-9]*\) aimed=\([^ ]*\) shown=\([^ ]*\) error-mm=\(.*\)/  point \1: aimed at \2, shown at \3, \4 mm apart on the true screen/p' "$log"
  if grep -q '^test shown-nowhere' "$log"; then
    echo "the locator showed the tool at none of the points: no location is stored for screen $index (run a locate first), or the stored one puts them off the screen"
  else
    LC_ALL=C awk -v e="$(line test-error-mm)" 'BEGIN {
      split(e, p, " "); sub("median=", "", p[1]); sub("max=", "", p[2]); sub("shown=", "", p[3])
      printf "test pointing error (mm): median %.3f, largest %.3f, over the %s points shown\n", p[1], p[2], p[3] }'
  fi
fi
# The user gave up, or the locator had to be stopped: a failed run, not the
# status of the launcher stopped on the way.
if [ -z "$stop_signal" ] && { [ "${user_status:-0}" != 0 ] || [ -n "${stopped_launcher:-}" ]; }; then
  status=1
fi
if [ "$status" = 0 ] && [ "$user" = sim ] && [ -z "$stop_signal" ]; then
  # The simulated user's part must show in the result.
  case "$mode" in
    1) [ -n "$stored" ] || { echo "run-locator.sh: the reset stored nothing" >&2; status=1; } ;;
    2) grep -q '^test' "$log" || { echo "run-locator.sh: the test showed nothing" >&2; status=1; } ;;
  esac
fi
exit "$status"
