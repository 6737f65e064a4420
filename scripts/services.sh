#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb with DOUBLE-BUFFER and XTEST) and the openbox window
# manager (scripts/xsession.sh), a PostgreSQL server and a MariaDB server on loopback, all on free
# display and port numbers, and stops them afterwards. The command sees DISPLAY, ORVA_PG_HOST, ORVA_PG_PORT,
# ORVA_PG_USER and ORVA_PG_DB, and ORVA_MARIA_HOST, ORVA_MARIA_PORT, ORVA_MARIA_USER,
# ORVA_MARIA_DB, ORVA_MARIA_SOCKET, ORVA_MARIA_PWUSER and ORVA_MARIA_PASSWORD.
# The PostgreSQL cluster is UTF-8 with the C locale; the role orva_login and every member of the
# role orva_pwusers log in with a password, every other role is trusted.
# The MariaDB server is utf8mb4 throughout; the user orva has no password and every privilege, the
# user ORVA_MARIA_PWUSER logs in with ORVA_MARIA_PASSWORD and may use the database ORVA_MARIA_DB.
# Any step that fails stops the script with a message, before the command runs.
# Usage: scripts/services.sh COMMAND [ARGS...]
set -euo pipefail
. "$(dirname "$0")/servicelib.sh"

work=$(mktemp -d /tmp/orva-services.XXXXXX)
chmod 755 "$work"
pgctl=""
mariapid=""
cleanup() {
  if [ -n "$pgctl" ]; then $pgrun "$pgctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  if [ -n "$mariapid" ]; then kill "$mariapid" 2>/dev/null || true; wait "$mariapid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# PostgreSQL: its own data directory and a free port; the server refuses to run as root.
pg_locate
port=$(free_port)
pg_initdb "$work/pg"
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
  || { pgctl=""; fail "PostgreSQL did not start" "$work/pg.log"; }
$pgrun "$pgbin/createdb" -h 127.0.0.1 -p "$port" -U orva orva || fail "createdb failed"
$pgrun "$pgbin/psql" -q -h 127.0.0.1 -p "$port" -U orva -d orva -c "CREATE ROLE orva_pwusers NOLOGIN" \
  >/dev/null || fail "the role orva_pwusers could not be created"
export ORVA_PG_HOST=127.0.0.1 ORVA_PG_PORT=$port ORVA_PG_USER=orva ORVA_PG_DB=orva

# MariaDB: its own data directory, socket and free port, run as the current user (root too, which
# the server allows only when asked by name), reading no configuration file of the machine.
command -v mariadbd >/dev/null && command -v mariadb-install-db >/dev/null \
  || fail "MariaDB is not installed"
me=$(id -un)
mariaport=$(free_port)
mariasock="$work/maria.sock"
mariadb-install-db --no-defaults --datadir="$work/maria" --user="$me" --skip-test-db \
  --skip-name-resolve >"$work/maria-install.log" 2>&1 \
  || fail "mariadb-install-db failed" "$work/maria-install.log"
# The password holds what connection strings must brace (";", "{", "}"), what URL decoding would
# change ("%", "+") and letters beyond ASCII.
mariapw=$'p;w{d}%+\xc3\xa9\xc5\x91'
# The server runs the file before it accepts connections (those that arrive meanwhile wait), so
# the users exist for every client. Users named without a host match any, but the server is
# reachable only on 127.0.0.1 and its socket.
cat >"$work/maria-init.sql" <<SQL
SET NAMES utf8mb4;
CREATE DATABASE orva CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER orva IDENTIFIED BY '';
GRANT ALL PRIVILEGES ON *.* TO orva WITH GRANT OPTION;
CREATE USER orva_login IDENTIFIED BY '$mariapw';
GRANT ALL PRIVILEGES ON orva.* TO orva_login;
SQL
mariadbd --no-defaults --datadir="$work/maria" --user="$me" --bind-address=127.0.0.1 \
  --port="$mariaport" --socket="$mariasock" --pid-file="$work/maria.pid" --tmpdir="$work" \
  --log-error="$work/maria.log" --skip-name-resolve --skip-log-bin --init-file="$work/maria-init.sql" \
  --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
  --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 --innodb-use-native-aio=0 \
  --max-connections=500 --max-recursive-iterations=100000000 >/dev/null 2>&1 &
mariapid=$!
maria_ready() { (exec 3<>"/dev/tcp/127.0.0.1/$mariaport") 2>/dev/null; }
for _ in $(seq 600); do
  maria_ready && break
  kill -0 "$mariapid" 2>/dev/null || break
  sleep 0.1
done
maria_ready || fail "MariaDB did not start" "$work/maria.log"
export ORVA_MARIA_HOST=127.0.0.1 ORVA_MARIA_PORT=$mariaport ORVA_MARIA_USER=orva ORVA_MARIA_DB=orva
export ORVA_MARIA_SOCKET=$mariasock ORVA_MARIA_PWUSER=orva_login ORVA_MARIA_PASSWORD=$mariapw

# The X server and window manager last, so that the command runs on them.
"$(dirname "$0")/xsession.sh" "$@"
