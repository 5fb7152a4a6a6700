#!/usr/bin/env bash
# The private X display of one ctest run, started and stopped as a CTest fixture
# (tests/CMakeLists.txt), so that the web engine's tests run wherever ctest runs and
# never draw on a developer's own display.
#   test-display.sh start FOLDER   starts Xvfb for the ctest run that called it
#   test-display.sh stop FOLDER    stops that run's Xvfb
# Each run keeps its own record, FOLDER/<ctest's process id>: the display (":N"), the
# Xvfb process and its watcher, one a line. A test program finds the record of the
# ctest run above it (tests/main/TestDisplay.cpp), so ctest runs side by side each
# have their own server. A start repeated within the run (ctest --repeat) keeps the
# server it has; the watcher stops the server when the run ends without its stop
# (killed, or interrupted).
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/../../scripts/display.sh"

if [ $# -ne 2 ] || { [ "$1" != start ] && [ "$1" != stop ]; }; then
  echo "usage: test-display.sh start|stop FOLDER" >&2
  exit 2
fi
action=$1
folder=$2
run=$PPID
record="$folder/$run"

# The record's Xvfb, when it is still running; the record is otherwise left over
# from an earlier run whose process id this one has been given.
running_xvfb() {
  [ -f "$record" ] || return 1
  local pid
  pid=$(sed -n 2p "$record")
  [ -n "$pid" ] && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
}

stop() {
  if [ -f "$record" ]; then
    local xvfb watcher
    xvfb=$(running_xvfb || true)
    watcher=$(sed -n 3p "$record")
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$record" "$record.xvfb"
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

mkdir -p "$folder"
if xvfb=$(running_xvfb); then
  echo "test display $(sed -n 1p "$record") (Xvfb $xvfb) kept for ctest $run"
  exit 0
fi
stop
mkdir -p "$record.xvfb"
if ! qv_launch_xvfb "$record.xvfb"; then
  [ -n "${QV_XVFB_PID:-}" ] && kill "$QV_XVFB_PID" 2>/dev/null || true
  rm -rf "$record.xvfb"
  exit 1
fi
# Stops the server once ctest has gone, unless the fixture's stop came first.
(
  tail --pid="$run" -f /dev/null
  kill "$QV_XVFB_PID" 2>/dev/null || true
  rm -rf "$record" "$record.xvfb"
) </dev/null >/dev/null 2>&1 &
watcher=$!
printf '%s\n%s\n%s\n' "$QV_XVFB_DISPLAY" "$QV_XVFB_PID" "$watcher" >"$record.new"
mv "$record.new" "$record"
echo "test display $QV_XVFB_DISPLAY (Xvfb $QV_XVFB_PID) for ctest $run"
