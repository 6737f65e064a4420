#!/usr/bin/env bash
# Builds the program and the start-up benchmark (scripts/build.sh), and the program as it was
# before the grid showed rows while they arrive (BASELINE, a git revision, built from an export of
# it in BUILD_DIR/bench-baseline/), and times both on a private X server with openbox and
# PostgreSQL (scripts/services.sh), driven as a user would: a fresh process per run, the query
# typed into the memo, F9; the time to the first screen of rows painted in the grid and to the
# final title, on 100,000 and 1,000,000 rows of a SQLite table (streamed, StepAPI=1) and of a
# PostgreSQL table (through a cursor, UseDeclareFetch=1), in PAIRS pairs (the order alternating),
# with medians. It prints its own table.
# Usage: scripts/bench-first.sh [BUILD_DIR] (default build/); PAIRS=5 and BASELINE can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
# The last revision whose grid waited for the whole result.
baseline=$(git -C "$top" rev-parse "${BASELINE:-a49144b}")
"$top/scripts/build.sh" "$dir" orvasql startbench >/dev/null
base="$dir/bench-baseline"
if [ "$(cat "$base/revision" 2>/dev/null)" != "$baseline" ] || [ ! -x "$base/build/orvasql" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git -C "$top" archive "$baseline" | tar -x -C "$base/src"
  "$base/src/scripts/build.sh" "$base/build" orvasql >/dev/null
  echo "$baseline" >"$base/revision"
fi

data="$dir/bench-first"
mkdir -p "$data"
# Rows of the shape of the demo's readings: an integer key, a short text, a timestamp, a double
# and a one-letter text that is NULL in every tenth row.
if [ ! -f "$data/rows.sqlite" ]; then
  rm -f "$data/rows.sqlite.tmp"
  for n in 100000 1000000; do
    echo "CREATE TABLE r$n (id INTEGER PRIMARY KEY, sensor VARCHAR(12), taken TIMESTAMP,
      value DOUBLE, flag VARCHAR(1));
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $n)
    INSERT INTO r$n SELECT i, 'sensor-' || (i % 16), datetime('2025-01-01', '+' || i || ' minutes'),
      round((i * 7919 % 100000) / 1000.0, 3), CASE WHEN i % 10 = 0 THEN NULL ELSE 'ok' END FROM n;"
  done | sqlite3 -bail "$data/rows.sqlite.tmp"
  mv "$data/rows.sqlite.tmp" "$data/rows.sqlite"
fi
driver_lib=$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)

export STARTBENCH="$dir/bench/startbench" ORVASQL="$dir/orvasql" BEFORE="$base/build/orvasql"
export DATA="$data" DRIVER_LIB="$driver_lib" PAIRS="${PAIRS:-5}"
"$top/scripts/services.sh" bash -c '
set -euo pipefail
xsetroot -solid "#303030"
psql() { command psql -q -h "$ORVA_PG_HOST" -p "$ORVA_PG_PORT" -U "$ORVA_PG_USER" -d "$ORVA_PG_DB" "$@"; }
# The program connects with the user name its selection form starts with.
psql -c "CREATE ROLE root LOGIN" >/dev/null
for n in 100000 1000000; do
  psql -c "CREATE TABLE r$n AS SELECT i AS id, CAST('"'"'sensor-'"'"' || (i % 16) AS VARCHAR(12)) AS sensor,
    TIMESTAMP '"'"'2025-01-01'"'"' + i * INTERVAL '"'"'1 minute'"'"' AS taken,
    round((CAST(i AS BIGINT) * 7919 % 100000) / 1000.0, 3)::DOUBLE PRECISION AS value,
    CAST(CASE WHEN i % 10 = 0 THEN NULL ELSE '"'"'ok'"'"' END AS VARCHAR(1)) AS flag
    FROM generate_series(1, $n) AS i; GRANT SELECT ON r$n TO root" >/dev/null
done
cat >"$DATA/odbc.ini" <<INI
[bench sqlite]
Driver=$DRIVER_LIB
Database=$DATA/rows.sqlite
StepAPI=1

[bench postgres]
Driver=PostgreSQL Unicode
Servername=$ORVA_PG_HOST
Port=$ORVA_PG_PORT
Database=$ORVA_PG_DB
UseDeclareFetch=1
INI
export ODBCINI="$DATA/odbc.ini"
"$STARTBENCH" first "$ORVASQL" "$BEFORE" "$PAIRS" \
  "bench sqlite" 100000 "SELECT * FROM r100000" "bench sqlite" 1000000 "SELECT * FROM r1000000" \
  "bench postgres" 100000 "SELECT * FROM r100000" \
  "bench postgres" 1000000 "SELECT * FROM r1000000"
'
