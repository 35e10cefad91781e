# Sourced by the scripts in this folder (not run by itself): what they share.
# Defines vorn_session (a private runtime folder, cleaned up at exit) and
# vorn_virtual_display (a private Xvfb, stopped at exit).

vorn_cleanup_pids=()
vorn_cleanup_dirs=()

vorn_cleanup() {
  local pid dir
  for pid in "${vorn_cleanup_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for dir in "${vorn_cleanup_dirs[@]}"; do rm -rf "$dir"; done
}
trap vorn_cleanup EXIT

# Qt wants a runtime folder of the user's own (mode 0700) and warns on every
# start without one; a desktop session has one, a plain shell often not.
vorn_session() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vorn-runtime-XXXXXX")
    export XDG_RUNTIME_DIR
    vorn_cleanup_dirs+=("$XDG_RUNTIME_DIR")
  fi
}

# vorn_virtual_display WxHxD: starts a private X server on a display number
# that the server picks itself (so it never collides with another one) and
# exports DISPLAY. Fails when the server does not start.
#
# The server runs in a session of its own, out of reach of the terminal's
# Ctrl-C (which goes to the whole foreground process group): it must outlive
# the programs drawing on it, which would otherwise report its death on the
# way out; the cleanup stops it once they have ended. A background job of a
# script (no job control) is no process group leader, so setsid makes the
# session in place and $! stays the server's own pid.
vorn_virtual_display() {
  local fifo display_number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vorn-xvfb-XXXXXX")
  mkfifo -m 600 "$fifo"
  vorn_cleanup_dirs+=("$fifo")  # should the script end before it is read
  setsid Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  vorn_cleanup_pids+=($!)
  read -r -t 60 display_number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display_number" ]; then
    echo "$(basename "$0"): the virtual display (Xvfb) did not start" >&2
    return 1
  fi
  export DISPLAY=":$display_number"
}
