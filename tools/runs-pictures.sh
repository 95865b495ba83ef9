#!/usr/bin/env bash
# The README's pictures of sampling runs, into docs/: the "Runs" window over a store of
# 10 000 runs (docs/runs-window.png) and the first page of a run's PDF report
# (docs/run-report.png). The window is shown by bench_runs_window under xvfb-run, without a
# window manager, as ./run demo takes its screenshot. Needs a build (BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bin
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export BIN TMP
xvfb-run -a -s "-screen 0 1190x440x24" bash -c '
  "$BIN/bench_runs_window" --show 8 --pdf "$TMP/run.pdf" >/dev/null &
  sleep 5   # the store is made and the window drawn
  import -window root "$TMP/runs-window.png"
  wait'
cp "$TMP/runs-window.png" docs/runs-window.png
pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$TMP/run.pdf" docs/run-report
echo "runs-pictures: docs/runs-window.png docs/run-report.png"
