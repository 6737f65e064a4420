#!/usr/bin/env bash
# Builds the grid paint benchmark (scripts/build.sh) and runs it on a private X server and
# PostgreSQL (scripts/services.sh): a 1000x700 database grid on a 1,000,000-row and on a 100-row
# result, repainted at 200 random scroll positions each, on SQLite and on PostgreSQL; it prints
# its own table. Usage: scripts/bench-paint.sh [BUILD_DIR] (default build/); POSITIONS=200 and
# DRIVERS="sqlite postgres" can be set in the environment.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" paintbench >/dev/null
read -ra drivers <<<"${DRIVERS:-sqlite postgres}"
"$top/scripts/services.sh" "$dir/bench/paintbench" "${POSITIONS:-200}" "${drivers[@]}"
