#!/usr/bin/env bash
# Installs what is missing and builds (scripts/build.sh), prepares the demo data source "ORVA demo"
# in build/demo (scripts/demo-db.sh) and starts ORVA SQL on $DISPLAY. Arguments are passed to the
# program (for example a data source name to connect to at start). The build's own output goes
# to standard error, so that in batch mode (scripts/run.sh --execute SQL "ORVA demo", which
# needs no display) standard output holds only the rows.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$top/build" orvasql >&2
batch=false
for arg in "$@"; do
  case $arg in
    --) break ;;
    -e | --execute | --execute=* | --file | --file=*) batch=true ;;
  esac
done
if ! $batch && [ -z "${DISPLAY:-}" ]; then
  echo "cannot open display: DISPLAY is not set" >&2
  exit 1
fi
# The setup starts the program itself, only once it has succeeded: read through a pipe, its
# variables would reach the program even after the setup had failed.
exec "$top/scripts/demo-db.sh" "$top/build/demo" "$top/build/orvasql" "$@"
