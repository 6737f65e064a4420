#!/usr/bin/env bash
# Run under scripts/services.sh by the benchmarks that query the rows tables: makes the tables
# r100000 and r1000000 in a SQLite file under DATA (once) and in the private PostgreSQL, writes
# the data sources "bench sqlite" (streamed, StepAPI=1) and "bench postgres" (through a cursor,
# UseDeclareFetch=1), and "bench sqlite plain" and "bench postgres plain" without those options
# (as a user's own sources are), to DATA/odbc.ini, and runs COMMAND with ODBCINI set to it.
# The rows have the shape of the demo's readings: an integer key, a short text, a timestamp, a
# double and a one-letter text that is NULL in every tenth row.
# Usage: scripts/benchrows.sh DATA COMMAND...
set -euo pipefail
data=$1
shift
mkdir -p "$data"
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

psql() { command psql -q -h "$ORVA_PG_HOST" -p "$ORVA_PG_PORT" -U "$ORVA_PG_USER" -d "$ORVA_PG_DB" "$@"; }
# The program connects with the user name its selection form starts with.
psql -c "CREATE ROLE root LOGIN" >/dev/null 2>&1 || true
for n in 100000 1000000; do
  psql -c "CREATE TABLE IF NOT EXISTS r$n AS SELECT i AS id,
    CAST('sensor-' || (i % 16) AS VARCHAR(12)) AS sensor,
    TIMESTAMP '2025-01-01' + i * INTERVAL '1 minute' AS taken,
    round((CAST(i AS BIGINT) * 7919 % 100000) / 1000.0, 3)::DOUBLE PRECISION AS value,
    CAST(CASE WHEN i % 10 = 0 THEN NULL ELSE 'ok' END AS VARCHAR(1)) AS flag
    FROM generate_series(1, $n) AS i; GRANT SELECT ON r$n TO root" >/dev/null
done
cat >"$data/odbc.ini" <<INI
[bench sqlite]
Driver=$driver_lib
Database=$data/rows.sqlite
StepAPI=1

[bench postgres]
Driver=PostgreSQL Unicode
Servername=$ORVA_PG_HOST
Port=$ORVA_PG_PORT
Database=$ORVA_PG_DB
UseDeclareFetch=1

[bench sqlite plain]
Driver=$driver_lib
Database=$data/rows.sqlite

[bench postgres plain]
Driver=PostgreSQL Unicode
Servername=$ORVA_PG_HOST
Port=$ORVA_PG_PORT
Database=$ORVA_PG_DB
INI
export ODBCINI="$data/odbc.ini"
exec "$@"
