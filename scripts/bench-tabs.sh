#!/usr/bin/env bash
# Builds the result tab benchmark (scripts/build.sh) and runs it on a private X server and
# PostgreSQL (scripts/services.sh): a query window with two tabs of 1,000,000 rows, switched
# SWITCHES=200 times, and the exact sum of 1,000,000 selected decimals, on SQLite and on
# PostgreSQL; it prints its own table. Usage: scripts/bench-tabs.sh [BUILD_DIR] (default build/);
# SWITCHES=200 and DRIVERS="sqlite postgres" can be set in the environment.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" tabbench >/dev/null
read -ra drivers <<<"${DRIVERS:-sqlite postgres}"
"$top/scripts/services.sh" "$dir/bench/tabbench" "${SWITCHES:-200}" "${drivers[@]}"
