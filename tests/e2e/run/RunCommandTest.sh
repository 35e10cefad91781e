#!/usr/bin/env bash
# Runs scripts/run-locator.sh (what scripts/run.sh runs once it has built)
# against one stand-in configuration file, with no display of its own: locate
# and save, then test the saved location, then reset it. Each run must end
# with status 0 and print what the run command promises, the figures within
# the fit's accuracy for a user without noise; a run whose user gives up must
# end with status 1; runs stopped with Ctrl-C or SIGTERM must say so in one
# line and end with 130 or 143. None may leave anything behind.
#
#   bash RunCommandTest.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-run-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
store=$scratch/service.json
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run MODE [EXPECTED_STATUS [TIMEOUT]]: the procedure in MODE, its result in
# $out; it must end with EXPECTED_STATUS (default 0), the simulated user
# giving up after TIMEOUT seconds (default 250).
run() {
  local expected=${2:-0}
  out=$(env -u DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$scratch" VORN_RUN_TEST_MARK="$scratch" \
    bash "$source_dir/scripts/run-locator.sh" "$build_dir" 0 "$1" sim "$store" --timeout "${3:-250}" \
    2>"$scratch/progress-$1.txt")
  local status=$?
  echo "--- mode $1: status $status"
  echo "$out"
  if [ "$status" -ne "$expected" ]; then
    fail "mode $1 ended with status $status, not $expected; its progress:"
    cat "$scratch/progress-$1.txt"
  fi
  nothing_left "mode $1"
}

# nothing_left WHAT: nothing the run started outlives it: no program that
# inherited the mark (the virtual display's server among them), no
# shared-memory key file of the launcher's segments, no folder or pipe of the
# run's own.
nothing_left() {
  local left
  left=$(grep -lsxF -z "VORN_RUN_TEST_MARK=$scratch" /proc/[0-9]*/environ | cut -d/ -f3)
  if [ -n "$left" ]; then
    fail "$1 left processes behind: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
    kill -KILL $left 2>/dev/null
  fi
  left=$(find "$scratch" -mindepth 1 -maxdepth 1 \( -name 'qipc_*' -o -name 'vorn-*' \))
  [ -z "$left" ] || fail "$1 left files behind: $left"
}

# stopped SIGNAL STATUS NAME: a locate run stopped by SIGNAL once the locator
# shows its first target. INT goes to the run's whole process group, as Ctrl-C
# in a terminal sends it to the foreground job: the script leads a group of
# its own and takes SIGINT, while the programs it starts in the background
# ignore it until they take it themselves, as in a terminal. TERM goes to the
# script alone, as `kill` sends it. The run must end with STATUS, print no
# result, and its progress must end with the one line that says it was
# stopped (NAME), with nothing else after the user's own lines: no complaint
# from a program that lost its display.
stopped() {
  local what="stopped with SIG$1" progress=$scratch/progress-$1.txt pid status tenths
  (
    trap - INT
    exec env -u DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$scratch" VORN_RUN_TEST_MARK="$scratch" \
      setsid bash "$source_dir/scripts/run-locator.sh" "$build_dir" 0 0 sim "$store" --timeout 250
  ) >"$scratch/result-$1.txt" 2>"$progress" &
  pid=$!
  # The simulated user gives up after 250 s, which ends the run; the
  # watchdogs turn a run that hangs all the same into a failure.
  tenths=3000
  while [ "$tenths" -gt 0 ] && kill -0 "$pid" 2>/dev/null && ! grep -q '^  user: target 1 ' "$progress"; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  if ! grep -q '^  user: target 1 ' "$progress"; then
    fail "$what: the locator showed no target"
  elif [ "$1" = INT ]; then
    kill -INT -- "-$pid"
  else
    kill "-$1" "$pid"
  fi
  # Stopping takes a second or two, more on a loaded machine.
  tenths=1200
  while [ "$tenths" -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what: the run did not end within 120 s"
    kill -KILL -- "-$pid"
  fi
  wait "$pid"
  status=$?
  echo "--- $what: status $status"
  [ "$status" -eq "$2" ] || fail "$what: ended with status $status, not $2"
  [ ! -s "$scratch/result-$1.txt" ] || fail "$what: printed a result: $(cat "$scratch/result-$1.txt")"
  if [ "$(tail -n 1 "$progress")" != "locator-launch: stopped ($3)" ] ||
    [ "$(grep -c '^locator-launch: stopped ' "$progress")" -ne 1 ] ||
    grep -qvE '^(no display: |  user: (screen|truth|state|target|key) |locator-launch: stopped )' "$progress"; then
    fail "$what: its progress does not end with the one line saying so:"
    cat "$progress"
  fi
  nothing_left "$what"
}

# at_most LIMIT NAME VALUE
at_most() {
  if [ -z "$3" ]; then
    fail "$2: not printed"
  elif ! LC_ALL=C awk -v v="$3" -v limit="$1" 'BEGIN { exit !(v + 0 <= limit + 0) }'; then
    fail "$2 is $3 mm, more than $1 mm"
  fi
}

run 0
corner=$(sed -n 's/^corner error (mm): .*(largest \([0-9.]*\))$/\1/p' <<<"$out")
pointing=$(sed -n 's/^on-screen pointing error (mm): median \([0-9.]*\), .*/\1/p' <<<"$out")
at_most 2 "largest corner error" "$corner"
at_most 2 "median pointing error" "$pointing"
grep -q '^  fitted ' <<<"$out" && grep -q '^  true ' <<<"$out" || fail "the fitted and true locations are not printed"
grep -q screen_calibration0 "$store" || fail "the stand-in's configuration file holds no location"

run 2
[ "$(grep -c '^  point [0-9]*: aimed at' <<<"$out")" -eq 5 ] || fail "the test does not show five points"
test_error=$(sed -n 's|^test pointing error (mm): median [0-9.]*, largest \([0-9.]*\), over the 5/5 points shown$|\1|p' <<<"$out")
at_most 2 "largest test pointing error" "$test_error"
! grep -q '^  user: test' "$scratch/progress-2.txt" || fail "the progress repeats the test's points or figures"

run 1
[ "$out" = "the reset stored the default location of screen 0:
location (mm): bottom-left corner x y z, horizontal edge x y z, vertical edge x y z
  default  -200.00    50.00  -200.00      400.00     0.00     0.00        0.00   250.00     0.00" ] ||
  fail "the reset did not print the default location as stored"

# A user who gives up (here after 3 s, long before the sixteenth target)
# fails the run, which still leaves nothing behind.
run 0 1 3

stopped INT 130 Ctrl-C
stopped TERM 143 SIGTERM

[ "$failures" -eq 0 ]
