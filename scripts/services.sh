#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb with DOUBLE-BUFFER and XTEST), the openbox window
# manager and a PostgreSQL server on loopback, all on free display and port numbers, and stops them
# afterwards. The command sees DISPLAY, ORVA_PG_HOST, ORVA_PG_PORT, ORVA_PG_USER and ORVA_PG_DB.
# The PostgreSQL cluster is UTF-8 with the C locale; the role orva_login and every member of the
# role orva_pwusers log in with a password, every other role is trusted.
# Usage: scripts/services.sh COMMAND [ARGS...]
set -uo pipefail

work=$(mktemp -d /tmp/orva-services.XXXXXX)
chmod 755 "$work"
pids=()
pgctl=""
cleanup() {
  [ -n "$pgctl" ] && $pgrun "$pgctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# X server: the first display number whose lock file and socket are free.
disp=50
while [ -e "/tmp/.X$disp-lock" ] || [ -e "/tmp/.X11-unix/X$disp" ]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 1024x768x24 -nolisten tcp +extension DOUBLE-BUFFER +extension XTEST \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$disp"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "services: Xvfb did not start on $DISPLAY" >&2; cat "$work/xvfb.log" >&2; exit 1
fi
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1
done

# PostgreSQL: its own data directory and a free port; the server refuses to run as root.
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pgbin" ]; then echo "services: PostgreSQL is not installed" >&2; exit 1; fi
pgrun=""
if [ "$(id -u)" -eq 0 ]; then pgrun="runuser -u postgres --"; chown postgres "$work"; fi
port=""
for p in $(seq $((25000 + RANDOM % 5000)) 31000); do
  (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { port=$p; break; }
done
# UTF-8 with the C locale, which every machine has, so that no test depends on the machine's locale.
$pgrun "$pgbin/initdb" -D "$work/pg" -U orva -A trust -E UTF8 --no-locale --no-sync \
  >"$work/initdb.log" 2>&1 \
  || { echo "services: initdb failed" >&2; cat "$work/initdb.log" >&2; exit 1; }
# The role orva_login and the members of orva_pwusers (roles the tests create for their own
# names and passwords) log in with a password, so that password handling is tested; every other
# role is trusted.
cat > "$work/pg/pg_hba.conf" <<HBA
local all all trust
host all orva_login 127.0.0.1/32 scram-sha-256
host all +orva_pwusers 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
HBA
pgctl="$pgbin/pg_ctl"
$pgrun "$pgctl" -D "$work/pg" -w -t 60 -l "$work/pg.log" \
  -o "-h 127.0.0.1 -p $port -k $work -c fsync=off" start >/dev/null \
  || { echo "services: PostgreSQL did not start" >&2; cat "$work/pg.log" >&2; pgctl=""; exit 1; }
$pgrun "$pgbin/createdb" -h 127.0.0.1 -p "$port" -U orva orva
$pgrun "$pgbin/psql" -q -h 127.0.0.1 -p "$port" -U orva -d orva -c "CREATE ROLE orva_pwusers NOLOGIN" \
  >/dev/null
export ORVA_PG_HOST=127.0.0.1 ORVA_PG_PORT=$port ORVA_PG_USER=orva ORVA_PG_DB=orva

"$@"
