#!/usr/bin/env bash
# Runs a command in a world of its own: fresh XDG folders and home, a private session bus and an
# unlocked keyring on it. Pass --display to add a private X display as well.
set -euo pipefail

with_display=false
if [ "${1:-}" = "--display" ]; then with_display=true; shift; fi

root=$(mktemp -d "${TMPDIR:-/tmp}/vorlane-session.XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
       XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

inner='printf vorlane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"'
launcher=()
$with_display && launcher=(xvfb-run -a -s "-screen 0 1920x1080x24")
status=0
"${launcher[@]}" dbus-run-session -- bash -c "$inner" _ "$@" || status=$?
exit "$status"
