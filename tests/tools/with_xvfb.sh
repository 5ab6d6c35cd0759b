#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a fresh X session and tears the session down after it:
# Xvfb 1920x1080x24 on a display number the server picks itself, openbox as
# window manager and, with --atspi, a private session D-Bus with the
# accessibility bus. Exits with the command's exit code.
#
#   with_xvfb.sh [--atspi] [--] command [args...]
set -uo pipefail

atspi=0
while [ $# -gt 0 ]; do
  case "$1" in
    --atspi) atspi=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--atspi] [--] command [args...]" >&2
  exit 2
fi

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_xvfb.sh: $tool is not installed" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sc-xvfb.XXXXXX")"
chmod 700 "$work"
pids=()

# Stops a process started here after its own children, so that each parent
# can still reap the children it started (the accessibility bus launcher runs
# a bus daemon of its own).
stop_tree() {
  local pid="$1" child tries
  for child in $(pgrep -P "$pid" 2>/dev/null); do
    stop_tree "$child"
  done
  kill "$pid" 2>/dev/null || return 0
  for tries in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || return 0
    # A zombie is gone as far as we are concerned; its parent reaps it.
    [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null
}

cleanup() {
  # Stop what was started here, newest first.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_tree "${pids[$i]}"
    wait "${pids[$i]}" 2>/dev/null
  done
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

root_has_property() { xprop -root "$1" 2>/dev/null | grep -q "^$1("; }

# Leave nothing of the caller's session visible to the command.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XAUTHORITY
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
# The server, for benchmarks that count the time it spends.
export SC_XVFB_PID=$!
if ! wait_for 100 test -s "$work/display"; then
  echo "with_xvfb.sh: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
# An X session, whatever session the caller runs in.
export XDG_SESSION_TYPE=x11
# Tells tests that the display is theirs: they may move the pointer and press
# keys.
export SC_XVFB_SESSION=1

if [ "$atspi" -eq 1 ]; then
  dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" \
    >"$work/dbus.log" 2>&1 &
  pids+=($!)
  if ! wait_for 50 test -s "$work/bus"; then
    echo "with_xvfb.sh: the session D-Bus did not start" >&2
    exit 1
  fi
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
  export DBUS_SESSION_BUS_ADDRESS
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  pids+=($!)
  if ! wait_for 100 root_has_property AT_SPI_BUS; then
    echo "with_xvfb.sh: the accessibility bus did not start" >&2
    cat "$work/atspi.log" >&2
    exit 1
  fi
fi

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
if ! wait_for 100 root_has_property _NET_SUPPORTING_WM_CHECK; then
  echo "with_xvfb.sh: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

"$@"
status=$?
exit "$status"
