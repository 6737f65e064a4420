# Helpers of the scripts that start database services (scripts/services.sh, scripts/cluster.sh);
# they expect $work, the services' own folder.

fail() { echo "${0##*/}: $1" >&2; [ -z "${2:-}" ] || cat "$2" >&2; exit 1; }

# A TCP port on 127.0.0.1 that nothing listens on and that no earlier call gave out (those are
# kept in $work/ports, since a server may not listen on its port yet), from a random start so
# that parallel runs rarely meet.
free_port() {
  local p
  touch "$work/ports"
  for p in $(seq $((25000 + RANDOM % 5000)) 31000); do
    grep -qx "$p" "$work/ports" && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue
    echo "$p" >>"$work/ports"
    echo "$p"
    return
  done
  fail "no free port"
}

# Sets pgbin to the newest PostgreSQL's programs, and pgrun to what runs them as the user postgres
# when this is root (the server refuses to run as root), who then owns $work.
pg_locate() {
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$pgbin" ] || fail "PostgreSQL is not installed"
  pgrun=""
  if [ "$(id -u)" -eq 0 ]; then pgrun="runuser -u postgres --"; chown postgres "$work"; fi
}

# A new PostgreSQL cluster in DIR, UTF-8 with the C locale, which every machine has, so that no
# test depends on the machine's locale; its superuser is orva, trusted until pg_hba.conf says
# otherwise.
pg_initdb() { # DIR
  $pgrun "$pgbin/initdb" -D "$1" -U orva -A trust -E UTF8 --no-locale --no-sync \
    >"$work/initdb.log" 2>&1 || fail "initdb failed" "$work/initdb.log"
}
