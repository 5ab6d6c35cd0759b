#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a fresh Wayland session and tears the session down
# after it: sway on its headless back end with one 1280x720 output, a
# private session D-Bus, PipeWire with WirePlumber, and xdg-desktop-portal
# with its wlroots back end set to share the headless output without asking.
# Exits with the command's exit code.
#
# sway refuses to run as root, so under root it runs as the user "nobody";
# everything else (the portals, PipeWire and the command) runs as the
# caller, who may use the compositor's socket.
#
#   with_wayland.sh [--] command [args...]
#
# With SC_WAYLAND_LOGS set to a folder, the logs of the session's programs
# are copied there at the end.
set -uo pipefail

if [ "${1:-}" = "--" ]; then shift; fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--] command [args...]" >&2
  exit 2
fi

portal=/usr/libexec/xdg-desktop-portal
portal_wlr=/usr/libexec/xdg-desktop-portal-wlr
for tool in sway pipewire wireplumber dbus-daemon dbus-send grim /usr/bin/python3 "$portal" "$portal_wlr"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_wayland.sh: $tool is not installed" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sc-wayland.XXXXXX")"
# The compositor's user must reach its own folder below.
chmod 711 "$work"
pids=()

# Stops a process started here after its own children.
stop_tree() {
  local pid="$1" child tries
  for child in $(pgrep -P "$pid" 2>/dev/null); do
    stop_tree "$child"
  done
  kill "$pid" 2>/dev/null || return 0
  for tries in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || return 0
    [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
}

# Services the bus started on demand belong to no process of ours; they are
# known by the session's runtime folder in their environment.
stop_session_services() {
  local env pid
  for env in /proc/[0-9]*/environ; do
    pid="${env#/proc/}"
    pid="${pid%/environ}"
    [ "$pid" = "$$" ] && continue
    if tr '\0' '\n' 2>/dev/null <"$env" | grep -qxF "XDG_RUNTIME_DIR=$work/run"; then
      stop_tree "$pid"
    fi
  done
}

cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_tree "${pids[$i]}"
    wait "${pids[$i]}" 2>/dev/null
  done
  stop_session_services
  if [ -n "${SC_WAYLAND_LOGS:-}" ]; then
    mkdir -p "$SC_WAYLAND_LOGS" && cp "$work"/*.log "$SC_WAYLAND_LOGS"/ 2>/dev/null
  fi
  # The document portal mounts a file system in the runtime folder.
  if [ -d "$work/run/doc" ]; then
    fusermount3 -u -z "$work/run/doc" 2>/dev/null || umount -l "$work/run/doc" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries="$1"
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

fail() {
  echo "with_wayland.sh: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && tail -n 20 "$2" >&2
  exit 1
}

# Leave nothing of the caller's session visible to the command.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XAUTHORITY SWAYSOCK
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/config/xdg-desktop-portal-wlr" "$work/data" "$work/state"

# The compositor, as an unprivileged user when we are root.
compositor_dir="$work/sway"
mkdir -m 700 "$compositor_dir"
run_compositor=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$compositor_dir"
  run_compositor=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
cat >"$work/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1280x720 position 0 0
xwayland disable
default_border none
default_floating_border none
EOF
chmod 644 "$work/sway.conf"
env -i PATH="$PATH" HOME="$compositor_dir" XDG_RUNTIME_DIR="$compositor_dir" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${run_compositor[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
wayland_socket() { ls "$compositor_dir"/wayland-[0-9] 2>/dev/null | head -n 1; }
have_wayland_socket() { [ -n "$(wayland_socket)" ]; }
wait_for 100 have_wayland_socket || fail "sway did not start" "$work/sway.log"
WAYLAND_DISPLAY="$(wayland_socket)"
SWAYSOCK="$(ls "$compositor_dir"/sway-ipc.*.sock 2>/dev/null | head -n 1)"
export WAYLAND_DISPLAY SWAYSOCK
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway

# The session bus; services it starts on demand keep their data here.
XDG_DATA_HOME="$work/data" dbus-daemon --session --nofork --nopidfile --print-address=4 \
  4>"$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for 50 test -s "$work/bus" || fail "the session D-Bus did not start" "$work/dbus.log"
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS

XDG_STATE_HOME="$work/state" pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
wait_for 50 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start" "$work/pipewire.log"
XDG_STATE_HOME="$work/state" wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)

# Share the one output without a chooser, at most 30 pictures a second.
cat >"$work/config/xdg-desktop-portal-wlr/config" <<'EOF'
[screencast]
chooser_type=none
output_name=HEADLESS-1
max_fps=30
EOF
# The compositor draws without a graphics card and announces its screen
# copies in shared memory only, which xdg-desktop-portal-wlr 0.7 refuses;
# it reaches the compositor through a proxy that adds the missing
# announcement (it still streams in shared memory, see the proxy).
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 "$here/wayland_screencopy_proxy.py" "$XDG_RUNTIME_DIR/wayland-portal" \
  "$WAYLAND_DISPLAY" >"$work/proxy.log" 2>&1 &
pids+=($!)
wait_for 50 test -S "$XDG_RUNTIME_DIR/wayland-portal" || fail "the Wayland proxy did not start" "$work/proxy.log"
WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-portal" XDG_CONFIG_HOME="$work/config" "$portal_wlr" -r -l "${SC_WAYLAND_PORTAL_LOG_LEVEL:-WARN}" >"$work/portal-wlr.log" 2>&1 &
pids+=($!)
wait_for 100 bus_has org.freedesktop.impl.portal.desktop.wlr ||
  fail "xdg-desktop-portal-wlr did not start" "$work/portal-wlr.log"
XDG_DATA_HOME="$work/data" "$portal" -r >"$work/portal.log" 2>&1 &
pids+=($!)
wait_for 100 bus_has org.freedesktop.portal.Desktop ||
  fail "xdg-desktop-portal did not start" "$work/portal.log"

# The program's settings of this session stay in it.
export XDG_CONFIG_HOME="$work/program-config"
mkdir -m 700 "$XDG_CONFIG_HOME"

# Tells tests that the session is theirs, and names its processes (for the
# benchmark's count of the time they spend).
export SC_WAYLAND_SESSION=1
export SC_WAYLAND_SESSION_PIDS="${pids[*]}"

"$@"
status=$?
exit "$status"
