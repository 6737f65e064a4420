#!/usr/bin/env bash
# Builds the program and the start-up benchmark (scripts/build.sh) and times copying a whole
# result out of the program on a private X server with openbox and PostgreSQL
# (scripts/services.sh): with the 1,000,000 rows of the rows tables (scripts/benchrows.sh) shown
# in the grid, Ctrl+A, then Ctrl+C until `xclip -o` has written them all to a file; against isql
# running the same query and writing the rows to a file. A fresh program per run, PAIRS pairs (the
# order alternating), medians. It prints its own table.
# Usage: scripts/bench-copy.sh [BUILD_DIR] (default build/); PAIRS=5 can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" orvasql startbench >/dev/null
export STARTBENCH="$dir/bench/startbench" ORVASQL="$dir/orvasql" PAIRS="${PAIRS:-5}"
"$top/scripts/services.sh" "$top/scripts/benchrows.sh" "$dir/bench-rows" bash -c '
set -euo pipefail
"$STARTBENCH" copy "$ORVASQL" "$PAIRS" \
  "bench sqlite" 1000000 "SELECT * FROM r1000000" \
  "bench postgres" 1000000 "SELECT * FROM r1000000"
'
