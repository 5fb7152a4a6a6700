# Sourced by scripts that run the web engine. When DISPLAY is unset, starts a
# private Xvfb on a display number it picks itself, exports DISPLAY and stops
# the server when the calling script exits. A developer's own display is never used
# by tests: scripts/test unsets DISPLAY before sourcing this.
qv_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is missing: run scripts/bootstrap" >&2
    return 1
  fi
  local folder
  folder=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" >"$folder/log" 2>&1 &
  QV_XVFB_PID=$!
  QV_XVFB_FOLDER=$folder
  trap qv_stop_display EXIT
  local waited=0
  while [ ! -s "$folder/display" ]; do
    if ! kill -0 "$QV_XVFB_PID" 2>/dev/null || [ "$waited" -ge 100 ]; then
      echo "Xvfb did not start:" >&2
      cat "$folder/log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n1 "$folder/display")"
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
