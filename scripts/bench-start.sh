#!/usr/bin/env bash
# Builds the program and the start-up benchmark (scripts/build.sh) and runs it with the demo data
# source (scripts/demo-db.sh) on a private X server with openbox (scripts/services.sh): the time
# to the painted selection form against xmessage and xterm, in rounds that start each of the
# three once (their order rotating), with the medians of the per-round ratios; and the time of F9
# on the demo's 100,000-row table from the key press to the painted grid. It prints its own
# tables. Usage: scripts/bench-start.sh [BUILD_DIR] (default build/); RUNS=10 (rounds) can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" orvasql startbench >/dev/null
export STARTBENCH="$dir/bench/startbench" ORVASQL="$dir/orvasql" RUNS="${RUNS:-10}"
# The demo's setup starts the services only once it has succeeded, with its variables set.
"$top/scripts/demo-db.sh" "$dir/demo" "$top/scripts/services.sh" bash -c '
set -euo pipefail
xsetroot -solid "#303030"
"$STARTBENCH" start "$ORVASQL" "$RUNS"
"$STARTBENCH" f9 "$ORVASQL" "ORVA demo" "SELECT * FROM readings" 100000 5
'
