#!/usr/bin/env bash
# Runs a command beside two replicated database services on loopback, on free ports, and stops them
# afterwards: a PostgreSQL primary with one streaming standby (made by pg_basebackup -R), and a
# MariaDB Galera cluster of three nodes (the first bootstraps it, the others join it by an rsync
# state transfer). Only the tests of host lists, roles and failover run under it, each program with
# a cluster of its own, since they stop nodes.
# The command sees ORVA_PGC_HOST, ORVA_PGC_PRIMARY_PORT, ORVA_PGC_STANDBY_PORT, ORVA_PGC_USER and
# ORVA_PGC_DB; ORVA_GALERA_HOST, ORVA_GALERA_PORTS (the three nodes' SQL ports, comma-separated),
# ORVA_GALERA_PIDS (their server processes in the same order), ORVA_GALERA_USER and ORVA_GALERA_DB.
# Every PostgreSQL role is trusted; the MariaDB user orva has no password and every privilege.
# Any step that fails stops the script with a message, before the command runs.
# Usage: scripts/cluster.sh COMMAND [ARGS...]
set -euo pipefail
. "$(dirname "$0")/servicelib.sh"

work=$(mktemp -d /tmp/orva-cluster.XXXXXX)
chmod 755 "$work"
pgdirs=()
galerapids=()
cleanup() {
  local d p
  for d in "${pgdirs[@]}"; do $pgrun "$pgbin/pg_ctl" -D "$d" -m immediate stop >/dev/null 2>&1 || true; done
  for p in "${galerapids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  for p in "${galerapids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP PIPE

# PostgreSQL: a primary, and a standby streaming from it.
pg_locate
pgprimary=$(free_port)
pg_initdb "$work/pgp"
cat > "$work/pgp/pg_hba.conf" <<HBA
local all all trust
host all all 127.0.0.1/32 trust
host replication all 127.0.0.1/32 trust
HBA
pg_start() { # DIR PORT
  $pgrun "$pgbin/pg_ctl" -D "$1" -w -t 60 -l "$1.log" \
    -o "-h 127.0.0.1 -p $2 -k $work -c fsync=off" start >/dev/null || fail "PostgreSQL did not start" "$1.log"
  pgdirs+=("$1")
}
pg_start "$work/pgp" "$pgprimary"
$pgrun "$pgbin/createdb" -h 127.0.0.1 -p "$pgprimary" -U orva orva || fail "createdb failed"
pgstandby=$(free_port)
$pgrun "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$pgprimary" -U orva -D "$work/pgs" -R -X stream -c fast \
  --no-sync >"$work/basebackup.log" 2>&1 || fail "pg_basebackup failed" "$work/basebackup.log"
pg_start "$work/pgs" "$pgstandby"
export ORVA_PGC_HOST=127.0.0.1 ORVA_PGC_PRIMARY_PORT=$pgprimary ORVA_PGC_STANDBY_PORT=$pgstandby
export ORVA_PGC_USER=orva ORVA_PGC_DB=orva

# Galera: three nodes, each with its own data directory, socket and ports (SQL, group
# communication, incremental and full state transfer), run as the current user.
command -v mariadbd >/dev/null && [ -f /usr/lib/galera/libgalera_smm.so ] && command -v wsrep_sst_rsync >/dev/null \
  || fail "MariaDB with Galera is not installed"
me=$(id -un)
sqlports=() gcommports=()
for n in 1 2 3; do
  sqlports+=("$(free_port)")
  gcommports+=("$(free_port)")
done
members=$(printf '127.0.0.1:%s,' "${gcommports[@]}")
members=${members%,}
cat >"$work/galera-init.sql" <<SQL
CREATE DATABASE IF NOT EXISTS orva CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER IF NOT EXISTS orva IDENTIFIED BY '';
GRANT ALL PRIVILEGES ON *.* TO orva WITH GRANT OPTION;
SQL
galera_start() { # NODE [OPTION...]
  local n=$1 dir="$work/galera$1"
  shift
  mariadbd --no-defaults --datadir="$dir" --user="$me" --bind-address=127.0.0.1 \
    --port="${sqlports[n - 1]}" --socket="$dir.sock" --pid-file="$dir.pid" --tmpdir="$work" \
    --log-error="$dir.log" --skip-name-resolve --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_unicode_ci --innodb-buffer-pool-size=32M \
    --innodb-flush-log-at-trx-commit=0 --innodb-use-native-aio=0 --binlog-format=ROW \
    --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 --max-connections=200 \
    --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so --wsrep-cluster-name=orva \
    --wsrep-node-name="node$n" --wsrep-node-address="127.0.0.1:${gcommports[n - 1]}" \
    --wsrep-cluster-address="gcomm://$members" --wsrep-sst-method=rsync \
    --wsrep-sst-receive-address="127.0.0.1:$(free_port)" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${gcommports[n - 1]};ist.recv_addr=127.0.0.1:$(free_port);gcache.size=16M" \
    "$@" >/dev/null 2>&1 &
  galerapids+=("$!")
}
# Synced: the node answers and has taken the cluster's state (asked through its socket, where the
# current user is known to the server whether the data are the node's own or transferred).
galera_synced() { # NODE
  mariadb --no-defaults -S "$work/galera$1.sock" -u "$me" --connect-timeout=1 -N -B \
    -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | grep -q Synced
}
galera_wait() { # NODE
  local _
  for _ in $(seq 600); do
    galera_synced "$1" && break
    kill -0 "${galerapids[$1 - 1]}" 2>/dev/null || break
    sleep 0.1
  done
  galera_synced "$1" || fail "Galera node $1 did not start" "$work/galera$1.log"
}
# The joiners start empty: the state transfer brings them the first node's data.
mariadb-install-db --no-defaults --datadir="$work/galera1" --user="$me" --skip-test-db \
  --skip-name-resolve >"$work/galera-install.log" 2>&1 \
  || fail "mariadb-install-db failed" "$work/galera-install.log"
mkdir "$work/galera2" "$work/galera3"
# rsync's daemon, which receives the transfer, runs as nobody when started by root.
[ "$(id -u)" -ne 0 ] || chown nobody "$work/galera2" "$work/galera3"
# One joiner at a time: the donor serves one state transfer at once, and two joiners meeting the
# cluster together on a busy machine may miss its primary view.
galera_start 1 --wsrep-new-cluster --init-file="$work/galera-init.sql"
galera_wait 1
galera_start 2
galera_wait 2
galera_start 3
galera_wait 3
export ORVA_GALERA_HOST=127.0.0.1 ORVA_GALERA_USER=orva ORVA_GALERA_DB=orva
ORVA_GALERA_PORTS=$(IFS=,; echo "${sqlports[*]}")
ORVA_GALERA_PIDS=$(IFS=,; echo "${galerapids[*]}")
export ORVA_GALERA_PORTS ORVA_GALERA_PIDS

status=0
"$@" || status=$?
exit "$status"
