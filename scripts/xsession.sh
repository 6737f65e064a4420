#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb 1024x768x24 with DOUBLE-BUFFER and XTEST on a
# free display number, with the openbox window manager; both are stopped afterwards and the
# command's exit status is returned. Each test program that talks to X runs under one, so that
# test programs never share a pointer, an input focus, a keymap or resources and can run side by
# side.
# Usage: scripts/xsession.sh COMMAND [ARGS...]
set -uo pipefail

work=$(mktemp -d /tmp/orva-x.XXXXXX)
pids=()
stop_x() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap 'stop_x; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Xvfb takes the first free display number itself (under its lock file, so that servers started
# at the same moment never share one) and writes it to fd 4; then openbox on it. A server that
# went away before openbox could connect (seen when many started together) is replaced by a new
# one, up to three times.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_x() {
  rm -f "$work/display"
  Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp +extension DOUBLE-BUFFER +extension XTEST \
    >"$work/xvfb.log" 2>&1 4>"$work/display" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || return 1
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do wm_ready && break; sleep 0.1; done
  wm_ready
}
for _ in 1 2 3; do
  start_x && break
  stop_x
done
if ! wm_ready; then
  echo "xsession: Xvfb and openbox did not start (display ${DISPLAY:-none})" >&2
  cat "$work/xvfb.log" "$work/openbox.log" >&2 2>/dev/null
  exit 1
fi
"$@"
