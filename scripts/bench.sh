#!/usr/bin/env bash
# Builds and runs the fetch benchmarks on SQLite and on a private PostgreSQL (scripts/services.sh)
# and prints their tables: first in one process for 100,000 and 1,000,000 rows, then as whole
# processes (see below). Usage: scripts/bench.sh [BUILD_DIR] (default build/); ROWS="100000
# 1000000" (an empty ROWS skips the in-process tables) and REPS=5 can be set in the environment;
# the times are the medians of the repetitions.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fetchbench >/dev/null
export FETCHBENCH="$dir/bench/fetchbench" ROWS="${ROWS-100000 1000000}" REPS="${REPS:-5}"

[ -z "$ROWS" ] || "$top/scripts/services.sh" bash -c '
set -euo pipefail
fmt="%-10s %8s %-6s %8s %8s %7s %5s %9s %8s %6s %7s %7s %7s %6s %6s\n"
printf "$fmt" driver rows path fetchall rows/s plain ratio plainchar progress prog/x peakRSS \
  value/r +offs/r heap/r heap/x
printf "$fmt" "" "" "" "[s]" "" "[s]" "" "[s]" "[s]" "" "[MiB]" "[B]" "[B]" "[B]" ""
for driver in sqlite postgres; do
  for n in $ROWS; do
    "$FETCHBENCH" "$driver" "$n" "$REPS" | while read -r d r f rs p ra pc pg px rss v pk h hr pa; do
      printf "$fmt" "$d" "$r" "$pa" "$f" "$rs" "$p" "$ra" "$pc" "$pg" "$px" "$rss" "$v" "$pk" "$h" "$hr"
    done
  done
done
echo "in one process, $REPS rounds that rotate the order of the four; every time spans execute, fetch and"
echo "free the result; path: how FetchAll read (blocks: many rows per SQLFetch into bound arrays;"
echo "cells: one SQLGetData per value, the plain loop'"'"'s own path: the SQLite driver allows no blocks);"
echo "plain: the per-value loop, character columns as FetchAll fetches them (UTF-16 on PostgreSQL,"
echo "UTF-8 on SQLite); plainchar: the same loop with SQL_C_CHAR; ratio = fetchall / plain (target"
echo "<= 1.25); progress: FetchAll with a progress callback; prog/x = progress / fetchall (target"
echo "<= 1.05); ratios are medians of the per-round ratios;"
echo "heap/x = heap per row / (values + 4-byte offsets) (target <= 1.3)"
'

# Whole processes, one measured fetch each (bench/fetchrun.cpp), as the program runs one query
# per process: FetchAll, FetchAll row by row (block fetching off), the per-cell SQLGetData loop,
# the bound-array loop, the same with every column as text (the driver's part of block
# fetching) and isql with delimited output (its fastest: its padded table costs it far more)
# alternate, PAIRS passes (default 5) of one run each whose order rotates from pass to pass, on
# PROCESS_ROWS rows (default 1000000), with the drivers' default reading and with their
# streaming options. Medians; the path column says which way each mode read.
cmake --build "$dir" -j"$(nproc)" --target fetchrun >/dev/null
export FETCHRUN="$dir/bench/fetchrun" PROCESS_ROWS="${PROCESS_ROWS:-1000000}" PAIRS="${PAIRS:-5}"
"$top/scripts/services.sh" bash -c '
set -euo pipefail
work=$(mktemp -d /tmp/orva-fetchrun.XXXXXX)
trap "rm -rf $work" EXIT
export FETCHRUN_FILE=$work/fetchrun.sqlite
n=$PROCESS_ROWS
query="SELECT id, big, price, ratio, name, created, note FROM fetchbench"
echo
echo "whole processes, $n rows, medians of $PAIRS runs each"
fmt="%-10s %-9s %-9s %-6s %7s %6s %7s %8s %8s %8s %9s %9s %9s\n"
printf "$fmt" driver streaming mode path span free wall rows/s peakRSS baseRSS heap/raw heap/v+l \
  heap/pack
printf "$fmt" "" "" "" "" "[s]" "[s]" "[s]" "" "[MiB]" "[MiB]" "" "" ""
for driver in sqlite postgres; do
  "$FETCHRUN" "$driver" build "$n"
  if [ "$driver" = sqlite ]; then
    base="DRIVER={SQLite3};DATABASE=$FETCHRUN_FILE"; streamopt="StepAPI=1"
  else
    base="DRIVER={PostgreSQL Unicode};SERVER=$ORVA_PG_HOST;PORT=$ORVA_PG_PORT;DATABASE=$ORVA_PG_DB;UID=$ORVA_PG_USER;PWD="
    streamopt="UseDeclareFetch=1;Fetch=10000"
  fi
  for streaming in off on; do
    opt=""; [ "$streaming" = on ] && opt=$streamopt
    : >"$work/runs"
    modes=(fetchall progress rowbyrow getdata bound boundtext isql)
    for pass in $(seq 0 $((PAIRS - 1))); do
      # Each pass starts one mode later than the one before.
      for k in "${!modes[@]}"; do
        mode=${modes[$(((pass + k) % ${#modes[@]}))]}
        if [ "$mode" = isql ]; then
          # Delimited output (-d,): the padded table of isql would cost it more than the fetch.
          echo "$query" | /usr/bin/time -f "%e %M" -o "$work/time" \
            isql -k "$base${opt:+;$opt}" -b -d, >/dev/null
          line="isql - - $n - - 0 0 0 0 cells"
        else
          line=$(/usr/bin/time -f "%e %M" -o "$work/time" "$FETCHRUN" "$driver" "$mode" "$n" "$opt")
        fi
        echo "$line $(tail -n 1 "$work/time")" >>"$work/runs"
      done
    done
    for mode in "${modes[@]}"; do
      grep "^$mode " "$work/runs" | awk -v d="$driver" -v s="$streaming" -v fmt="$fmt" "
        function median(a, k,   i, j, t) {
          for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
          return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        { k++; span[k] = \$2; free[k] = \$3; rows = \$4; base[k] = \$6; heap = \$7; raw = \$8; vl = \$9; pk = \$10; path = \$11; wall[k] = \$12; rss[k] = \$13 }
        END {
          sp = \$2 == \"-\" ? \"-\" : sprintf(\"%.3f\", median(span, k));
          fr = \$3 == \"-\" ? \"-\" : sprintf(\"%.3f\", median(free, k));
          w = median(wall, k);
          b = \$6 == \"-\" ? \"-\" : sprintf(\"%.1f\", median(base, k) / 1024);
          hr = heap ? sprintf(\"%.2f\", heap / raw) : \"-\"; hv = heap ? sprintf(\"%.2f\", heap / vl) : \"-\";
          hp = heap ? sprintf(\"%.2f\", heap / pk) : \"-\";
          printf fmt, d, s, \$1 == \"isql\" ? \"isql -d,\" : \$1, path, sp, fr, sprintf(\"%.2f\", w), sprintf(\"%.0f\", rows / w), sprintf(\"%.1f\", median(rss, k) / 1024), b, hr, hv, hp
        }"
    done
    # Ratios of the wall times of the runs of one pass (one run of each mode), medians.
    awk -v d="$driver" -v s="$streaming" "
      function median(a, k,   i, j, t) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
      }
      function ratio(x, y,   i, r) { for (i = 1; i <= c[x]; i++) r[i] = w[x, i] / w[y, i]; return sprintf(\"%.2f\", median(r, c[x])) }
      { c[\$1]++; w[\$1, c[\$1]] = \$12; p[\$1] = \$11 }
      END {
        f = p[\"fetchall\"]; r = p[\"rowbyrow\"]
        paths = f == r ? \"both \" f \": the same path\" : f \" against \" r
        printf \"%-10s %-9s pass ratios: fetchall/bound %s, fetchall/isql -d, (delimited) %s, progress/fetchall %s\\n\", d, s,
          ratio(\"fetchall\", \"bound\"), ratio(\"fetchall\", \"isql\"), ratio(\"progress\", \"fetchall\")
        printf \"%-10s %-9s pass ratios: fetchall/rowbyrow %s (%s), boundtext/bound %s\\n\", d, s,
          ratio(\"fetchall\", \"rowbyrow\"), paths, ratio(\"boundtext\", \"bound\")
      }" "$work/runs"
  done
  "$FETCHRUN" "$driver" drop "$n"
done
echo "path: blocks = many rows per SQLFetch into bound arrays, cells = one SQLFetch per row and one"
echo "SQLGetData per value (FetchAll reads in blocks only where the driver allows it: never on"
echo "SQLite, where fetchall and rowbyrow run the same path); isql -d,: isql with delimited output;"
echo "span: execute, fetch every row and free everything, timed inside the process; free: the"
echo "freeing alone; wall: the whole process (connect included), also for isql; rows/s from wall;"
echo "heap: the result set'"'"'s row blocks and row table, against the raw value bytes, the values with"
echo "the lengths of texts, and the packed size (with the offsets); pass ratios: the wall times of"
echo "the runs of one pass divided, median over the passes (the order of the modes rotates from"
echo "pass to pass)"
'
