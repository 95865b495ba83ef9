#!/usr/bin/env bash
# The README's screenshots of the main screen and the preview screens, taken from the demo
# (tools/demo.sh: an alarm on the third module, the fifth falls silent) on a virtual
# 1366x900 screen.
# Usage: tools/screenshots.sh BUILD_DIR [OUT_DIR (default docs/)]
# Writes main-screen.png (nothing selected), main-screen-alarm-selected.png (the alarm row
# selected), preview-screen-alarm.png (the alarm module's preview screen), and whole
# preview screens of the first module (preview-screen.png) and of the second with its pump
# switched off (preview-screen-pump-off.png).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$1" && pwd)
OUT=$(cd "${2:-$ROOT/docs}" && pwd)
export ROOT BUILD OUT
export DEMO_PREFIX=${DEMO_PREFIX:-$BUILD/screenshots-prefix}
rm -rf "$DEMO_PREFIX"

xvfb-run -a -s "-screen 0 1366x900x24" bash -c '
  set -euo pipefail
  "$ROOT/tools/demo.sh" "$BUILD" >"$BUILD/screenshots-demo.log" 2>&1 & DEMO=$!
  finish() { for p in $(pgrep -P $DEMO || true); do kill -TERM "$p" 2>/dev/null || true; done
             wait $DEMO 2>/dev/null || true; }
  trap finish EXIT
  window() { for _ in $(seq 300); do
               id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
               [ -n "$id" ] && { echo "$id"; return; }; sleep 0.1; done
             echo "screenshots: no window \"$1\"" >&2; exit 1; }
  MAIN=$(window "User program for ZigBee")
  # The demo raises the alarm after about half a minute and the silence after about 40 s.
  sleep 50
  # Rows of the device list and the table beside it, in the main window (pixels).
  row_y() { echo $((155 + 22 * $1)); }
  xdotool mousemove --window "$MAIN" 400 40 click 1   # nothing selected
  sleep 1
  import -window "$MAIN" "$OUT/main-screen.png"
  xdotool mousemove --window "$MAIN" 700 "$(row_y 2)" click 1
  sleep 1
  import -window "$MAIN" "$OUT/main-screen-alarm-selected.png"
  xdotool mousemove --window "$MAIN" 22 "$(row_y 2)" click 1   # its check box: the preview
  PREVIEW=$(window "— Pump module")
  sleep 3
  import -window "$PREVIEW" "$OUT/preview-screen-alarm.png"
  # Whole preview screens, moved off the main screen (no window manager places them).
  xdotool windowmove "$PREVIEW" 800 0
  whole() { xdotool mousemove --window "$MAIN" 22 "$(row_y $1)" click 1
            id=$(window "$2.* — Pump module")
            xdotool windowmove "$id" 800 0 windowsize "$id" 520 800
            echo "$id"; }
  FIRST=$(whole 0 "Sampling pump at the east wall")
  sleep 3
  import -window "$FIRST" "$OUT/preview-screen.png"
  SECOND=$(whole 1 "F02C486A")
  sleep 1
  xdotool mousemove --window "$SECOND" 18 163 click 1   # Pump ON/OFF: off
  sleep 6
  import -window "$SECOND" "$OUT/preview-screen-pump-off.png"
'
echo "screenshots: written to $OUT"
