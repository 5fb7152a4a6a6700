# Sourced by scripts that run the web engine. When DISPLAY is unset, starts a
# private Xvfb on a display number it picks itself, exports DISPLAY and stops
# the server when the calling script exits. A developer's own display is never used
# by tests: scripts/test unsets DISPLAY before sourcing this, and ctest starts a
# display of its own (tests/main/test-display.sh).
qv_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  QV_XVFB_FOLDER=$(mktemp -d)
  trap qv_stop_display EXIT
  qv_launch_xvfb "$QV_XVFB_FOLDER" || return 1
  export DISPLAY="$QV_XVFB_DISPLAY"
}

# Starts Xvfb on a free display number, with its log and the number it picked in
# folder $1, and leaves it running: QV_XVFB_PID is its process, QV_XVFB_DISPLAY
# its display (":N"). Says what is missing when it cannot start.
qv_launch_xvfb() {
  local folder=$1
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is missing: run scripts/bootstrap" >&2
    return 1
  fi
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" </dev/null \
    >"$folder/log" 2>&1 &
  QV_XVFB_PID=$!
  # Up to 30 s: a loaded machine may be slow to start it.
  local waited=0
  while [ ! -s "$folder/display" ]; do
    if ! kill -0 "$QV_XVFB_PID" 2>/dev/null || [ "$waited" -ge 300 ]; then
      echo "Xvfb did not start:" >&2
      cat "$folder/log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  QV_XVFB_DISPLAY=":$(head -n1 "$folder/display")"
}

qv_stop_display() {
  if [ -n "${QV_XVFB_PID:-}" ]; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    wait "$QV_XVFB_PID" 2>/dev/null || true
    QV_XVFB_PID=""
  fi
  if [ -n "${QV_XVFB_FOLDER:-}" ]; then
    rm -rf "$QV_XVFB_FOLDER"
    QV_XVFB_FOLDER=""
  fi
}
