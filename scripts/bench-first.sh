#!/usr/bin/env bash
# Builds the program and the start-up benchmark (scripts/build.sh), and the program as it was
# before the grid showed rows while they arrive (BASELINE, a git revision, built from an export of
# it in BUILD_DIR/bench-baseline/), and times both on a private X server with openbox and
# PostgreSQL (scripts/services.sh), driven as a user would: a fresh process per run, the query
# typed into the memo, F9; the time to the first screen of rows painted in the grid and to the
# final title, on 100,000 and 1,000,000 rows of a SQLite table (streamed, StepAPI=1) and of a
# PostgreSQL table (through a cursor, UseDeclareFetch=1), and on 1,000,000 rows of data sources
# without those options, as a user's own are, in PAIRS pairs (the order alternating), with
# medians. It prints its own table.
# Usage: scripts/bench-first.sh [BUILD_DIR] (default build/); PAIRS=5 and BASELINE can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
# The last revision whose grid waited for the whole result.
baseline=$(git -C "$top" rev-parse "${BASELINE:-a49144b}")
"$top/scripts/build.sh" "$dir" orvasql startbench >/dev/null
base="$dir/bench-baseline"
if [ "$(cat "$base/revision" 2>/dev/null)" != "$baseline" ] || [ ! -x "$base/build/orvasql" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git -C "$top" archive "$baseline" | tar -x -C "$base/src"
  "$base/src/scripts/build.sh" "$base/build" orvasql >/dev/null
  echo "$baseline" >"$base/revision"
fi

export STARTBENCH="$dir/bench/startbench" ORVASQL="$dir/orvasql" BEFORE="$base/build/orvasql"
export PAIRS="${PAIRS:-5}"
"$top/scripts/services.sh" "$top/scripts/benchrows.sh" "$dir/bench-rows" bash -c '
set -euo pipefail
xsetroot -solid "#303030"
"$STARTBENCH" first "$ORVASQL" "$BEFORE" "$PAIRS" \
  "bench sqlite" 100000 "SELECT * FROM r100000" "bench sqlite" 1000000 "SELECT * FROM r1000000" \
  "bench postgres" 100000 "SELECT * FROM r100000" \
  "bench postgres" 1000000 "SELECT * FROM r1000000" \
  "bench sqlite plain" 1000000 "SELECT * FROM r1000000" \
  "bench postgres plain" 1000000 "SELECT * FROM r1000000"
'
