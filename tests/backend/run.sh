#!/usr/bin/env bash
# Applies backend/migrations to a throw-away PostgreSQL 15 cluster and runs every case file
# under cases/ against its own copy of the migrated database. The cluster lives in a temporary
# folder, listens only on a Unix socket there, and is removed on any exit.
#
# With --with, a program then runs against the same cluster (the case files only when named):
# BREVLIN_PG_HOST is the socket folder, BREVLIN_PG_TEMPLATE the migrated database to copy,
# BREVLIN_PG_BIN the server's tools; its exit status is the script's.
#
# usage: run.sh [migrations-folder] [case-name ...] [--with program [argument ...]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
migrations=${1:-$here/../../backend/migrations}
shift || true
cases=()
while (($#)) && [[ $1 != --with ]]; do
  cases+=("$1")
  shift
done
program=()
if (($#)); then
  shift
  program=("$@")
  ((${#program[@]})) || { echo "backend-sql: --with needs a program" >&2; exit 2; }
fi
pgbin=/usr/lib/postgresql/15/bin
[[ -x $pgbin/initdb ]] || { echo "backend-sql: PostgreSQL 15 server not installed (postgresql-15)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brevlin-pg.XXXXXX")
chmod 755 "$work"
# The server refuses to run as root: as root, the cluster belongs to the package's postgres user.
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  chown "$owner" "$work"
  as_owner=(runuser -u "$owner" --)
fi

cleanup() {
  if [[ -f $work/data/postmaster.pid ]]; then
    "${as_owner[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Killed outright (a test time-out sends SIGKILL), this script runs no trap: a detached watcher
# then stops the cluster and removes its folder.
work="$work" setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
                shift; "$@" -D "$work/data" -m immediate stop; rm -rf "$work"' watcher "$$" "${as_owner[@]}" "$pgbin/pg_ctl" \
  </dev/null >/dev/null 2>&1 &

"${as_owner[@]}" "$pgbin/initdb" -D "$work/data" -U postgres --auth=trust --no-sync -E UTF8 --locale=C >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 \
  -o "-c listen_addresses='' -c unix_socket_directories='$work' -c fsync=off -c full_page_writes=off -c wal_level=logical -c timezone=UTC" \
  start >/dev/null || { cat "$work/server.log" >&2; exit 1; }

psql_in() {
  local db=$1
  shift
  "$pgbin/psql" -X -q -h "$work" -U postgres -d "$db" -v ON_ERROR_STOP=1 "$@"
}

psql_in postgres -f "$here/roles.sql"
psql_in postgres -c "create database migrated"
psql_in migrated -f "$here/platform_standin.sql"
for m in "$migrations"/*.sql; do
  psql_in migrated -1 -f "$m" || { echo "backend-sql: migration $(basename "$m") failed" >&2; exit 1; }
done
psql_in migrated -f "$here/helpers.sql"

failed=()
for case_file in "$here"/cases/*.sql; do
  name=$(basename "$case_file" .sql)
  if ((${#cases[@]})); then
    [[ " ${cases[*]} " == *" $name "* ]] || continue
  elif ((${#program[@]})); then
    continue
  fi
  psql_in postgres -c "create database \"case_$name\" template migrated"
  if psql_in "case_$name" -o /dev/null -f "$case_file" 2>"$work/$name.err"; then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    sed 's/^/      /' "$work/$name.err"
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "backend-sql: ${#failed[@]} case file(s) failed: ${failed[*]}" >&2
  exit 1
fi

if ((${#program[@]})); then
  BREVLIN_PG_HOST=$work BREVLIN_PG_TEMPLATE=migrated BREVLIN_PG_BIN=$pgbin "${program[@]}"
fi
