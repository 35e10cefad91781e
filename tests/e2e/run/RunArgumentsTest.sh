#!/usr/bin/env bash
# scripts/run.sh refuses what it cannot run before it installs or builds
# anything (status 2, one line naming the argument), and documents every
# option in --help.
#
#   bash RunArgumentsTest.sh SOURCE_DIR
set -u
run_sh=$1/scripts/run.sh
failures=0

# refused "ENVIRONMENT" ARGUMENTS...: run.sh must end with 2 and say why on
# its one line, without starting the install step.
refused() {
  local environment=$1 output status
  shift
  output=$(env -u DISPLAY $environment timeout 60 bash "$run_sh" "$@" 2>&1)
  status=$?
  if [ "$status" -ne 2 ] || [ "$(wc -l <<<"$output")" -ne 1 ] || ! grep -q '^run.sh: ' <<<"$output"; then
    echo "FAILED: run.sh $* ($environment) ended with $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

refused "" --mode 3
refused "" --mode
refused "" --index 1.5
refused "" --user robot
refused "" --user mouse                      # no display to take the mouse from
refused "" --aim-noise -1
refused "" --position-noise 1e3
refused "" --frobnicate
refused "VORN_JOBS=0" --mode 0
refused "DISPLAY=:9999" --user mouse --mode 7  # the mode is refused even with a display

help=$(bash "$run_sh" --help)
[ $? -eq 0 ] || { echo "FAILED: --help did not end with 0"; failures=$((failures + 1)); }
for option in --index --mode --user --aim-noise --position-noise --help VORN_JOBS; do
  grep -q -- "$option" <<<"$help" || { echo "FAILED: --help does not mention $option"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
