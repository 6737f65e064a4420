#!/usr/bin/env bash
# Writes docs/screenshot.png: the query window on the demo data source (scripts/demo-db.sh)
# showing a result, taken on a private X server with openbox (scripts/services.sh), so that it
# looks the same on every machine; THEME dark takes it in the dark colours (theme=dark).
# Usage: scripts/screenshot.sh [OUTPUT.png [light|dark]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$top/build" orvasql >/dev/null
export ORVASQL="$top/build/orvasql" OUT="${1:-$top/docs/screenshot.png}" THEME="${2:-light}"
# The demo's setup starts the services only once it has succeeded, with its variables set.
"$top/scripts/demo-db.sh" "$top/build/demo" "$top/scripts/services.sh" bash -c '
set -euo pipefail
# Files of its own, so that no editor text kept from an earlier session joins the typed query.
export XDG_STATE_HOME=$(mktemp -d) XDG_CONFIG_HOME=$(mktemp -d)
mkdir -m 700 "$XDG_CONFIG_HOME/orvasql"
(umask 077 && echo "theme=$THEME" > "$XDG_CONFIG_HOME/orvasql/orvasql.conf")
xsetroot -solid "#3a6ea5"
"$ORVASQL" "ORVA demo" >/dev/null &
pid=$!
trap "kill $pid 2>/dev/null || true; rm -rf $XDG_STATE_HOME $XDG_CONFIG_HOME" EXIT
win=""
for _ in $(seq 100); do
  win=$(xdotool search --name "^SQL query - ORVA demo$" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "screenshot: the query window did not appear" >&2; exit 1; }
xdotool windowsize "$win" 600 300
xdotool windowactivate --sync "$win"
sleep 0.3
xdotool mousemove --window "$win" 200 30 click 1
xdotool type --delay 1 "SELECT id, name, since, credit, vip FROM customers ORDER BY id"
xdotool key F9
title=""
for _ in $(seq 100); do
  title=$(xdotool getwindowname "$win")
  [ "$title" = "7 rows (ORVA demo)" ] && break
  sleep 0.1
done
[ "$title" = "7 rows (ORVA demo)" ] || { echo "screenshot: no result, title \"$title\"" >&2; exit 1; }
sleep 0.3
xwd -silent -frame -id "$win" | xwdtopnm 2>/dev/null | pnmtopng > "$OUT"
echo "screenshot: wrote $OUT"
'
