#!/usr/bin/env bash
# Runs KTR218user against the simulated instrument network, in a demo prefix of its own.
# Usage: tools/demo.sh BUILD_DIR [program arguments...]
# Without a display the program runs under xvfb-run; a screenshot of its windows is saved
# (DEMO_WAIT seconds after the window came up, 4 by default) and its path printed, and the
# program is then ended as by its quit control.
# The third module's flow drifts off its set-point and the fifth falls silent after 20 s;
# with the demo's operator settings (stale after 15 s, alarm after 10 s off the set-point)
# the flow alarm shows after about half a minute and the stale module after about 40 s.
set -euo pipefail
BUILD=$(cd "$1" && pwd); shift
BIN=$BUILD/bin
PREFIX=${DEMO_PREFIX:-$BUILD/demo-prefix}
DATA="$PREFIX/c/ProgramData/MERIDAX SoftWare Data"
PORT=3
mkdir -p "$DATA"
export ORLIX_PREFIX=$PREFIX ORLIX_WINVER=10.0 ORLIX_COM$PORT=$PREFIX/com$PORT

# Two of the five simulated modules have names; the others show their serial numbers.
cat > "$DATA/serial number associates.txt" <<'ASSOC'
Serial number associations of the demo: #<serial> "<short comment>" "<full comment>"
#SERIAL0 "Hall A" "Sampling pump at the east wall, hall A"
#SERIAL2 "Stack 2" "Stack 2 emission sampling line"
ASSOC

cat > "$DATA/KTR218user_operator.kfg" <<'SETTINGS'
Operator settings of the demo: short times, so that a stale module and an alarm show soon.
#StaleAfterSeconds 15
#AlarmTolerancePercent 5
#AlarmHoldSeconds 10
#ChartSpanMinutes 2
SETTINGS

SIM_OUT=$PREFIX/orlix-sim.out
"$BIN/orlix-sim" --pty "$PREFIX/com$PORT" --modules 5 --deterministic --seed 218 \
  --report-interval 2 --drift-module 3 --silent-module 5:20 \
  --log "$PREFIX/orlix-sim.log" >"$SIM_OUT" 2>&1 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; wait $SIM 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q "ready" "$SIM_OUT" 2>/dev/null && break; sleep 0.1; done
grep -q "ready" "$SIM_OUT" || { echo "demo: orlix-sim did not start:"; cat "$SIM_OUT"; exit 1; }

# Name the first and third module after the serial numbers the simulator reports.
serials=$("$BIN/orlix-sim" --modules 5 --deterministic --seed 218 --list-serials 2>/dev/null || true)
if [ -n "$serials" ]; then
  s0=$(echo "$serials" | sed -n 1p); s2=$(echo "$serials" | sed -n 3p)
  sed -i "s/SERIAL0/$s0/; s/SERIAL2/$s2/" "$DATA/serial number associates.txt"
fi

echo "demo: prefix $PREFIX, simulated coordinator on $PREFIX/com$PORT"
if [ -n "${DISPLAY:-}" ]; then
  "$BIN/KTR218user" port:$PORT "$@"
  exit $?
fi

SHOT=$BUILD/demo-screenshot.png
DEMO_WAIT=${DEMO_WAIT:-4}
export SHOT BIN PORT DEMO_WAIT
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  "$BIN/KTR218user" port:$PORT "$@" & APP=$!
  for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q "User program for ZigBee" && break; sleep 0.1; done
  sleep "$DEMO_WAIT"   # let polling ticks fill the device list
  import -window root "$SHOT"
  kill -TERM $APP; wait $APP' _ "$@"
echo "demo: screenshot saved to $SHOT"
