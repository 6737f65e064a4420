#!/usr/bin/env bash
# Builds the program and the export benchmark (scripts/build.sh) and runs it on SQLite and on a
# private PostgreSQL and MariaDB (scripts/services.sh): batch mode writing ROWS=1000000 rows of
# the benchmark table as CSV to a file, against isql and the databases' own clients, in PAIRS=5
# passes; it prints its own table.
# Usage: scripts/bench-export.sh [BUILD_DIR] (default build/); ROWS and PAIRS can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" orvasql exportbench >/dev/null
"$top/scripts/services.sh" "$dir/bench/exportbench" "$dir/orvasql" "${PAIRS:-5}" "${ROWS:-1000000}"
