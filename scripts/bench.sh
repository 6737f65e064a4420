#!/usr/bin/env bash
# Builds the fetch benchmarks (scripts/build.sh) and runs them on SQLite and on a private
# PostgreSQL and MariaDB (scripts/services.sh); each prints its own table:
#   bench/fetchbench  in one process per driver and row count: FetchAll against the plain ODBC
#                     loops, ROWS="100000 1000000" rows (an empty ROWS skips it), REPS=5 rounds;
#   bench/fetchrun    one fetch per process, as the program runs one query per process: FetchAll,
#                     row by row, the plain loops and isql with delimited output (isql -b -d,),
#                     each driver with and without its streaming option, PAIRS=5 passes on
#                     PROCESS_ROWS=1000000 rows; BEFORE, the path of another build's
#                     bench/fetchrun, adds its fetchall to the same passes as "before".
# Usage: scripts/bench.sh [BUILD_DIR] (default build/); the variables above can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" fetchbench fetchrun >/dev/null
read -ra rows <<<"${ROWS-100000 1000000}"
if [ ${#rows[@]} -gt 0 ]; then
  "$top/scripts/services.sh" "$dir/bench/fetchbench" "${REPS:-5}" "${rows[@]}"
  echo
fi
FETCHRUN_BEFORE=${BEFORE:-} "$top/scripts/services.sh" "$dir/bench/fetchrun" "${PAIRS:-5}" \
  "${PROCESS_ROWS:-1000000}"
