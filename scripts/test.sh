#!/usr/bin/env bash
# The test command: installs the dependencies, then configures, builds and runs
# every test in three builds: optimised, address+undefined sanitizers, and the
# thread sanitizer (tests labelled "threads").
#   VORN_TEST_BUILDS="release asan tsan"   builds to run (default: all three)
#   VORN_JOBS=N                            parallel build and test jobs
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${VORN_JOBS:-$(nproc)}
builds=${VORN_TEST_BUILDS:-"release asan tsan"}

# Window tests need an X display; start a private Xvfb when there is none.
xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=:$n
      break
    fi
  done
  for _ in $(seq 1 50); do [ -e /tmp/.X11-unix/X${DISPLAY#:} ] && break; sleep 0.1; done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

for b in $builds; do
  echo "=== $b build ==="
  cmake --preset "$b" >/dev/null
  cmake --build --preset "$b" -j "$jobs"
  case "$b" in
    release) ctest --preset release -j "$jobs" ;;
    asan)    ctest --preset asan -j "$jobs" ;;
    tsan)    ctest --preset tsan -j "$jobs" -L threads ;;
  esac
done
echo "=== all tests passed ==="
