#!/usr/bin/env bash
# Builds and runs the fetch benchmark on SQLite and on a private PostgreSQL (scripts/services.sh)
# for 100,000 and 1,000,000 rows and prints the table of results.
# Usage: scripts/bench.sh [BUILD_DIR] (default build/); ROWS="100000 1000000" and REPS=5 can be
# set in the environment; the times are the medians of the repetitions.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fetchbench >/dev/null
export FETCHBENCH="$dir/bench/fetchbench" ROWS="${ROWS:-100000 1000000}" REPS="${REPS:-5}"

"$top/scripts/services.sh" bash -c '
set -euo pipefail
fmt="%-10s %8s %8s %8s %7s %5s %9s %8s %6s %7s %7s %7s %6s %6s\n"
printf "$fmt" driver rows fetchall rows/s plain ratio plainchar progress prog/x peakRSS value/r \
  +offs/r heap/r heap/x
printf "$fmt" "" "" "[s]" "" "[s]" "" "[s]" "[s]" "" "[MiB]" "[B]" "[B]" "[B]" ""
for driver in sqlite postgres; do
  for n in $ROWS; do
    "$FETCHBENCH" "$driver" "$n" "$REPS" | while read -r d r f rs p ra pc pg px rss v pk h hr; do
      printf "$fmt" "$d" "$r" "$f" "$rs" "$p" "$ra" "$pc" "$pg" "$px" "$rss" "$v" "$pk" "$h" "$hr"
    done
  done
done
echo "plain: character columns fetched as FetchAll fetches them (UTF-16 on PostgreSQL, UTF-8 on SQLite);"
echo "plainchar: the same loop with SQL_C_CHAR; ratio = fetchall / plain (target <= 1.25);"
echo "progress: FetchAll with a progress callback; prog/x = progress / fetchall (target <= 1.05);"
echo "heap/x = heap per row / (values + 4-byte offsets) (target <= 1.3)"
'
