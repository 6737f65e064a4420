#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo SQLite database and its data source, and starts
# ORVA SQL on $DISPLAY.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build" orvasql
if [ -z "${DISPLAY:-}" ]; then
  echo "cannot open display: DISPLAY is not set" >&2
  exit 1
fi
demo="$top/build/demo"
mkdir -p "$demo"
"$top/scripts/demo-db.sh" "$demo/demo.sqlite"
cat > "$demo/odbc.ini" <<INI
[ORVA demo]
Description=ORVA SQL demo database
Driver=SQLite3
Database=$demo/demo.sqlite
INI
export ODBCINI="$demo/odbc.ini"
exec "$top/build/orvasql"
