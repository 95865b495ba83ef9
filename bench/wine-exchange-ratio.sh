#!/usr/bin/env bash
# The exchange rate of orlix.exe under Wine against that of the Linux orlix, on the same
# peer: one orlix-sim relay per run holding the records the run drains, `orlix records`
# taking them one GetRecord exchange after another. Runs alternate (Linux, Wine) over TRIALS
# trials, each at SMALL and at LARGE records, so that the start-up cost (Wine's above all)
# drops out: the time per exchange is the difference over the difference in records.
# Prints the medians, wall time and CPU time (user + system of the program's process tree)
# per exchange, and the ratio. Informative: this machine is shared.
# Usage: bench/wine-exchange-ratio.sh [SMALL LARGE TRIALS]  (after ./run windows and ./run build)
set -euo pipefail
cd "$(dirname "$0")/.."
SMALL=${1:-200} LARGE=${2:-2200} TRIALS=${3:-5}
SIM=build/bin/orlix-sim LINUX=build/bin/orlix EXE=build-windows/bin/orlix.exe
export WINEPREFIX=$PWD/build-windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "<wall seconds> <cpu seconds>" of the program draining n records.
run() {
  local n=$1
  shift
  "$SIM" --tcp 0 --report-interval 0 --fifo "$n" >"$work/sim.out" 2>&1 &
  local sim=$!
  for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
  local port
  port=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' "$work/sim.out")
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" --tcp "127.0.0.1:$port" records >/dev/null
  kill "$sim"
  wait "$sim" 2>/dev/null || true
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/linux" && : >"$work/wine"
for t in $(seq "$TRIALS"); do
  for side in linux wine; do
    if [ "$side" = linux ]; then cmd=("$LINUX"); else cmd=(wine "$EXE"); fi
    read -r ws cs < <(run "$SMALL" "${cmd[@]}")
    read -r wl cl < <(run "$LARGE" "${cmd[@]}")
    awk -v ws="$ws" -v wl="$wl" -v cs="$cs" -v cl="$cl" -v n=$((LARGE - SMALL)) \
      'BEGIN { printf "%.1f %.1f\n", (wl - ws) / n * 1e6, (cl - cs) / n * 1e6 }' >>"$work/$side"
  done
  echo "trial $t: linux $(tail -1 "$work/linux") wine $(tail -1 "$work/wine") (us wall, us cpu per exchange)"
done
lw=$(cut -d' ' -f1 "$work/linux" | median) lc=$(cut -d' ' -f2 "$work/linux" | median)
ww=$(cut -d' ' -f1 "$work/wine" | median) wc=$(cut -d' ' -f2 "$work/wine" | median)
echo "median per exchange: linux ${lw} us wall, ${lc} us cpu; wine ${ww} us wall, ${wc} us cpu"
awk -v lw="$lw" -v ww="$ww" -v lc="$lc" -v wc="$wc" \
  'BEGIN { printf "wine/native: %.2f x the wall time, %.2f x the CPU time per exchange\n", ww / lw, wc / lc }'
