#!/usr/bin/env bash
# Prepares the demo data source in the folder given as $1:
#   demo.sqlite   the demo database, written only when it is missing (first run);
#   odbc.ini      the data sources of this run: the user's own ones (from $ODBCINI, else
#                 ~/.odbc.ini, copied unchanged, passwords included) followed by "ORVA demo";
#                 only the user may read it (mode 0600, made so, in the folder of mode 0700);
#   odbcinst.ini  only when no SQLite3 driver is registered on the system: the system's drivers
#                 plus one for the installed SQLite3 library, so that driver mode can use it.
# It then prints the variables that point the driver manager at these files, as NAME=value lines,
# or, given a command after the folder, starts the command with them set (every script that needs
# the demo starts its program or its services so). When the setup fails, it says so on standard
# error and exits with a non-zero status without printing them or starting the command, and
# leaves no temporary file.
# Nothing outside the folder is written; the user's and the system's files are only read.
set -euo pipefail
dir=$1
shift
db="$dir/demo.sqlite"
tmp="$db.tmp.$$"
demo_name="ORVA demo"
ini_tmp=
trap 'status=$?
  rm -f "$tmp" "$tmp-journal" ${ini_tmp:+"$ini_tmp"}
  if [ "$status" -ne 0 ]; then
    echo "demo-db: the demo data source could not be prepared in $dir" >&2
  fi' EXIT
# Interrupted, it cleans up the same way.
trap 'exit 1' HUP INT TERM
# The folder holds a copy of the user's passwords: only the user may enter it, also when an
# earlier version of this script made it open to all.
mkdir -p -m 0700 "$dir"
if [ "$(stat -c %a "$dir")" != 700 ]; then chmod 0700 "$dir"; fi

driver_lib=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -n 1 || true)
if [ -z "$driver_lib" ]; then
  echo "demo-db: the SQLite3 ODBC driver (package libsqliteodbc) is not installed" >&2
  exit 1
fi

if [ ! -f "$db" ]; then
  rm -f "$tmp"
  # -bail: the first error (a full disk, for one) ends it with a failure status.
  sqlite3 -bail "$tmp" <<'SQL'
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), city VARCHAR(40),
  since DATE, credit NUMERIC(10,2), vip INTEGER);
INSERT INTO customers VALUES
  (1, 'Anna Kovács', 'Budapest', '2019-03-14', 1250.50, 1),
  (2, 'Jonas Berg', 'Tromsø', '2020-11-02', NULL, 0),
  (3, 'Maria Silva', 'São Paulo', '2021-06-30', 80.00, NULL),
  (4, 'Tomáš Novák', 'Praha', '2018-01-09', 9999.99, 1),
  (5, 'Lena Müller', 'Zürich', NULL, 0.10, 0),
  (6, 'Ζωή Παπαδοπούλου', 'Αθήνα', '2023-02-28', 420.00, 0),
  (7, 'Иван Петров', 'Москва', '2017-12-31', -15.25, NULL);
CREATE TABLE products (code VARCHAR(8) PRIMARY KEY, title VARCHAR(60), price NUMERIC(8,2),
  added TIMESTAMP);
INSERT INTO products VALUES
  ('A-100', 'Crème brûlée set', 24.90, '2024-02-01 09:30:00'),
  ('B-200', 'Smørrebrød board', 39.00, '2024-03-15 14:05:59'),
  ('C-300', 'Kaffee „Spezial“', NULL, NULL);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total NUMERIC(10,2),
  placed TIMESTAMP, note VARCHAR(200));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO orders SELECT i, 1 + i % 7, round((i * 37 % 1000) + 0.99, 2),
  datetime('2024-01-01', '+' || i || ' hours'),
  CASE WHEN i % 3 = 0 THEN NULL ELSE 'order ' || i END
  FROM n;
CREATE TABLE readings (id INTEGER PRIMARY KEY, sensor VARCHAR(12), taken TIMESTAMP,
  value DOUBLE, flag VARCHAR(1));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO readings SELECT i, 'sensor-' || (i % 16), datetime('2025-01-01', '+' || i || ' minutes'),
  round((i * 7919 % 100000) / 1000.0, 3), CASE WHEN i % 10 = 0 THEN NULL ELSE 'ok' END
  FROM n;
SQL
  mv "$tmp" "$db"
fi

# The user's data sources, without a section of the demo's name (the demo entry follows). An
# ODBCINI left over from an earlier run points at our own file: the user's are in ~/.odbc.ini then.
user_ini=${ODBCINI:-$HOME/.odbc.ini}
if [ "$(realpath -m "$user_ini")" = "$(realpath -m "$dir/odbc.ini")" ]; then
  user_ini=$HOME/.odbc.ini
fi
# mktemp makes the file with mode 0600 whatever the umask; renamed, it replaces an older copy that
# others could read instead of taking its mode.
ini_tmp=$(mktemp "$dir/.odbc.ini.XXXXXX")
{
  if [ -f "$user_ini" ]; then
    awk -v skip="[$demo_name]" '
      /^[ \t]*\[/ { line = $0; gsub(/^[ \t]+|[ \t]+$/, "", line); drop = (line == skip) }
      !drop' "$user_ini"
    echo
  fi
  cat <<INI
[$demo_name]
Description=ORVA SQL demo database
Driver=$driver_lib
Database=$db
StepAPI=1
INI
} > "$ini_tmp"
mv "$ini_tmp" "$dir/odbc.ini"
ini_tmp=
assignments=("ODBCINI=$dir/odbc.ini")

if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  sysdir=$(dirname "$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')")
  mkdir -p "$dir/sys"
  {
    if [ -f "$sysdir/odbcinst.ini" ]; then cat "$sysdir/odbcinst.ini"; echo; fi
    printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n' "$driver_lib"
  } > "$dir/sys/odbcinst.ini"
  # The driver manager reads the system's data sources from the same folder: keep them listed.
  if [ -f "$sysdir/odbc.ini" ]; then cp "$sysdir/odbc.ini" "$dir/sys/odbc.ini"; fi
  assignments+=("ODBCSYSINI=$dir/sys")
fi

if [ $# -eq 0 ]; then
  printf '%s\n' "${assignments[@]}"
  exit 0
fi
trap - EXIT
export "${assignments[@]}"
exec "$@"
