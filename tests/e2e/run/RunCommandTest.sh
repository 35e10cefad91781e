#!/usr/bin/env bash
# Runs scripts/run-locator.sh (what scripts/run.sh runs once it has built)
# against one stand-in configuration file, with no display of its own: locate
# and save, then test the saved location, then reset it. Each run must end
# with status 0 and print what the run command promises, the figures within
# the fit's accuracy for a user without noise; a last run whose user gives up
# must end with status 1. None may leave anything behind.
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
  # Nothing it started outlives it: no program that inherited the mark, no
  # shared-memory key file of the launcher's segments, no folder or pipe of
  # the run's own.
  local left
  left=$(grep -lsxF -z "VORN_RUN_TEST_MARK=$scratch" /proc/[0-9]*/environ | cut -d/ -f3)
  [ -z "$left" ] || fail "mode $1 left processes behind: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
  left=$(find "$scratch" -mindepth 1 -maxdepth 1 \( -name 'qipc_*' -o -name 'vorn-*' \))
  [ -z "$left" ] || fail "mode $1 left files behind: $left"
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

[ "$failures" -eq 0 ]
