#!/usr/bin/env bash
# The modem configuration dialog in English, against the simulated modem, grabbed under
# xvfb-run: docs/modem-dialog-en.png (or the file given). Needs the built programs
# (./run build: orlix, orlix-dialogs, orlix-sim and the translation beside them).
#   tools/modem-dialog-screenshot.sh [OUTPUT.png]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BUILD_DIR:-$ROOT/build}/bin
OUT=$(realpath -m "${1:-$ROOT/docs/modem-dialog-en.png}")
WORK=$(mktemp -d)
SIM=
cleanup() {
  [ -n "$SIM" ] && kill "$SIM" 2>/dev/null && wait "$SIM" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

export ORLIX_PREFIX=$WORK KTR218USER_LANG=en
"$BIN/orlix-sim" --pty "$WORK/com1" --modem --phone 123=connect:33600 \
  --log "$WORK/sim.log" >"$WORK/sim.out" 2>&1 &
SIM=$!
timeout 10 sh -c 'until grep -q "^orlix-sim ready" "$0"; do sleep 0.1; done' "$WORK/sim.out"
"$BIN/orlix" --com 1 modem number 0 123 >/dev/null
"$BIN/orlix" --com 1 modem number 1 0221234567 >/dev/null

export BIN OUT WORK
# The dialog is grabbed once it has read the product text, the last step of its opening.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  cd "$WORK"
  "$BIN/orlix" --com 1 modem dialog config & DIALOG=$!
  timeout 30 sh -c "until grep -q ATI3 \"$WORK/sim.log\"; do sleep 0.1; done"
  id=""
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree | awk "/\"Modem configuration\"/ { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] && import -window "$id" "$OUT"
  kill -TERM $DIALOG; wait $DIALOG || true
  [ -n "$id" ]'
echo "modem-dialog-screenshot: $OUT"
