#!/usr/bin/env bash
# Builds the sort benchmark (scripts/build.sh) and runs it on SQLite and on a private PostgreSQL
# and MariaDB (scripts/services.sh): ROWS=1000000 rows of the benchmark table sorted in memory by
# an integer, a decimal, a date-time and a text column, against the same query run again with
# ORDER BY and fetched whole, in PAIRS=5 pairs of fresh processes; it prints its own table.
# Usage: scripts/bench-sort.sh [BUILD_DIR] (default build/); ROWS and PAIRS can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" sortbench >/dev/null
"$top/scripts/services.sh" "$dir/bench/sortbench" "${PAIRS:-5}" "${ROWS:-1000000}"
