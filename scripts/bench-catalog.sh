#!/usr/bin/env bash
# Builds the structure pane benchmark (scripts/build.sh) and runs it on a private X server,
# PostgreSQL and MariaDB (scripts/services.sh): a query window on 20,000 tables, the pane opened
# with F2 until its list is painted, and a filter typed one character at a time, on SQLite and on
# PostgreSQL; it prints its own table. Usage: scripts/bench-catalog.sh [BUILD_DIR] (default
# build/); ROUNDS=5 and DRIVERS="SQLite PostgreSQL" can be set in the environment.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" catalogbench >/dev/null
read -ra drivers <<<"${DRIVERS:-SQLite PostgreSQL}"
# The pane's own diagnostic lines are left out of the table.
"$top/scripts/services.sh" "$dir/bench/catalogbench" "${ROUNDS:-5}" "${drivers[@]}" | grep -v "^catalog: "
