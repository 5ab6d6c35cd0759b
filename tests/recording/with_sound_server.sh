#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a private PulseAudio sound server whose default output
# is a null sink named "t" (its monitor is the default input). Needs
# XDG_RUNTIME_DIR to be a private folder (with_xvfb.sh makes one). Without
# pulseaudio the command runs without a server and SC_TEST_SOUND_SERVER
# stays unset, so the tests that need one skip.
#
#   with_sound_server.sh command [args...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
  echo "with_sound_server.sh: pulseaudio is not installed; sound tests skip" >&2
  exec "$@"
fi

runtime="${XDG_RUNTIME_DIR:-}"
if [ -z "$runtime" ] || [ ! -d "$runtime" ]; then
  runtime="$(mktemp -d "${TMPDIR:-/tmp}/sc-pulse.XXXXXX")"
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR="$runtime"
fi
home="$(mktemp -d "${TMPDIR:-/tmp}/sc-pulse-home.XXXXXX")"
export HOME="$home"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
unset PULSE_SINK PULSE_SOURCE

pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load=module-native-protocol-unix >"$home/pulse.log" 2>&1 &
pulse=$!
cleanup() {
  kill "$pulse" 2>/dev/null
  wait "$pulse" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if pactl load-module module-null-sink sink_name=t >/dev/null 2>&1 &&
  pactl set-default-sink t >/dev/null 2>&1 && pactl set-default-source t.monitor >/dev/null 2>&1; then
  export SC_TEST_SOUND_SERVER=1
else
  echo "with_sound_server.sh: the sound server did not start" >&2
  cat "$home/pulse.log" >&2
fi

"$@"
exit $?
