#!/usr/bin/env bash
# Builds the program, the export benchmark and the limit program (scripts/build.sh) and runs them
# on SQLite and on a private PostgreSQL and MariaDB (scripts/services.sh): batch mode writing
# ROWS=1000000 rows of the benchmark table as CSV to a file, against the limit (bound arrays of
# SQL_C_CHAR, the same bytes), isql and the databases' own clients, in PAIRS=5 passes; it prints
# its own table, with batch/limit, limit/native and batch/native per driver. BEFORE, the path of
# another build of the program, joins the same passes.
# Usage: scripts/bench-export.sh [BUILD_DIR] (default build/); ROWS, PAIRS and BEFORE can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" orvasql exportbench limitexport >/dev/null
"$top/scripts/services.sh" "$dir/bench/exportbench" "$dir/orvasql" "$dir/bench/limitexport" \
  "${PAIRS:-5}" "${ROWS:-1000000}" ${BEFORE:+"$BEFORE"}
