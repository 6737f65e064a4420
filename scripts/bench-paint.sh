#!/usr/bin/env bash
# Builds and runs the grid paint benchmark on a private X server and PostgreSQL
# (scripts/services.sh): a 1000x700 database grid on a 1,000,000-row and on a 100-row result,
# repainted at 200 random scroll positions each, on SQLite and on PostgreSQL.
# Usage: scripts/bench-paint.sh [BUILD_DIR] (default build/); POSITIONS=200 and
# DRIVERS="sqlite postgres" can be set in the environment.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target paintbench >/dev/null
export PAINTBENCH="$dir/bench/paintbench" POSITIONS="${POSITIONS:-200}"
export DRIVERS="${DRIVERS:-sqlite postgres}"

"$top/scripts/services.sh" bash -c '
set -euo pipefail
printf "%-10s %9s %9s %10s %10s\n" driver rows positions median p90
printf "%-10s %9s %9s %10s %10s\n" "" "" "" "[ms]" "[ms]"
for driver in $DRIVERS; do
  "$PAINTBENCH" "$driver" "$POSITIONS" | while read -r d r p m q; do
    if [ "$d" = ratio ]; then
      printf "%-10s %s = %s\n" "" "median ratio 1000000 / 100 rows" "$r"
    else
      printf "%-10s %9s %9s %10s %10s\n" "$d" "$r" "$p" "$m" "$q"
    fi
  done
done
echo "targets: ratio within 1.2 (painting costs the visible area only), median below 8 ms"
'
