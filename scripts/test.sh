#!/usr/bin/env bash
# The test command: installs the dependencies, then configures, builds and runs
# every test in three builds: optimised, address+undefined sanitizers, and the
# thread sanitizer (tests labelled "threads"). Every build runs even when an
# earlier one fails; one summary line per build follows, and the exit status
# is 1 when any build failed.
#   VORN_TEST_BUILDS="release asan tsan"   builds to run, in order (default: all three)
#   VORN_JOBS=N                            parallel build and test jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

jobs=${VORN_JOBS:-$(nproc)}
builds=${VORN_TEST_BUILDS:-"release asan tsan"}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: VORN_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
for b in $builds; do
  case "$b" in
    release|asan|tsan) ;;
    *) echo "test.sh: unknown build '$b' in VORN_TEST_BUILDS (known: release asan tsan)" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
vorn_session
# Window tests need an X display; without one they get a private virtual one.
if [ -z "${DISPLAY:-}" ]; then vorn_virtual_display 1280x800x24; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# run_build <preset>: configure, build, test; prints its result as one line
# of text on descriptor 3 and returns non-zero when any step failed.
run_build() {
  local b=$1 log labels=()
  [ "$b" = tsan ] && labels=(-L threads)
  log=$(mktemp)
  vorn_cleanup_dirs+=("$log")
  if ! cmake --preset "$b" >/dev/null; then
    echo "configure failed" >&3; return 1
  fi
  if ! cmake --build --preset "$b" -j "$jobs"; then
    echo "build failed" >&3; return 1
  fi
  local status=0
  ctest --preset "$b" -j "$jobs" "${labels[@]}" | tee "$log" || status=$?
  # "100% tests passed, 0 tests failed out of 612"; a skipped test counts as
  # passed there and is listed after "The following tests did not run:" as
  # "<number> - <name> (Skipped)".
  local counts failed_tests total skipped note=""
  counts=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  failed_tests=${counts%% *}
  total=${counts##* }
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  [ "${skipped:-0}" -gt 0 ] && note=" ($skipped skipped)"
  if [ "$status" -ne 0 ]; then
    if [ -n "$counts" ]; then
      echo "FAILED: $failed_tests of $total tests failed$note" >&3
    else
      echo "FAILED: ctest ended with status $status" >&3
    fi
    return 1
  fi
  echo "passed: ${total:-no} tests$note" >&3
}

summary=()
failed=0
for b in $builds; do
  echo "=== $b build ==="
  started=$SECONDS
  result_file=$(mktemp)
  vorn_cleanup_dirs+=("$result_file")
  if ! run_build "$b" 3>"$result_file"; then failed=1; fi
  elapsed=$((SECONDS - started))
  summary+=("$(printf '%-8s %s (%dm%02ds)' "$b" "$(cat "$result_file")" $((elapsed / 60)) $((elapsed % 60)))")
done

echo "=== summary ==="
printf '%s\n' "${summary[@]}"
exit "$failed"
