#!/usr/bin/env bash
# Runs a command in a world of its own: fresh XDG folders and home, a private session bus and an
# unlocked keyring on it. Pass --display to add a private X display as well.
set -euo pipefail

with_display=false
if [ "${1:-}" = "--display" ]; then with_display=true; shift; fi

root=$(mktemp -d "${TMPDIR:-/tmp}/vorlane-session.XXXXXX")
xvfb_pid=""
session_pid=""
# Whatever the command leaves behind (a restarted program, a driver) goes with the session, so that
# nothing outlives it holding the caller's output open.
end_session() {
  if [ -n "$session_pid" ]; then kill -KILL -- "-$session_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap end_session EXIT
trap 'exit 143' TERM INT HUP
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
       XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

# A private X server on a display number that it picks itself: several sessions starting at once never
# share one (xvfb-run -a can hand two of them the same number). Its screen is $VORLANE_SCREEN, by
# default 1920x1080x24.
start_display() {
  local number_file="$root/display"
  Xvfb -displayfd 3 -screen 0 "${VORLANE_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  local waited=0
  until [ -s "$number_file" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    [ "$waited" -lt 300 ] || { echo "Xvfb did not give its display" >&2; exit 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n 1 "$number_file")"
}
$with_display && start_display

inner='printf vorlane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"'
status=0
setsid dbus-run-session -- bash -c "$inner" _ "$@" &
session_pid=$!
wait "$session_pid" || status=$?
exit "$status"
