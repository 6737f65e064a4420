#!/usr/bin/env bash
# Builds the filter benchmark (scripts/build.sh) and runs it on a private X server, PostgreSQL
# and MariaDB (scripts/services.sh): ROWS=1000000 rows of the benchmark table in a database grid
# and the time from a keystroke in the filter line to the painted grid for a text and a typed
# condition, first and further keystrokes, SAMPLES=11 times each; then, on SQLite, PostgreSQL and
# MariaDB, 1,000 edited rows applied against the same statements run as a script; it prints its
# own tables.
# Usage: scripts/bench-filter.sh [BUILD_DIR] (default build/); ROWS and SAMPLES can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" filterbench >/dev/null
"$top/scripts/services.sh" "$dir/bench/filterbench" "${SAMPLES:-11}" "${ROWS:-1000000}"
