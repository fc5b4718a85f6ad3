#!/usr/bin/env bash
# with-test-server.sh [--durable] COMMAND [ARGS...]
# Runs COMMAND with a throwaway PostgreSQL cluster of its own: initdb into a temporary folder, a server
# on 127.0.0.1 at a free port, a role and a database for this run, LUMOCARD_TEST_SERVER naming them.
# The cluster is stopped and its folder removed however COMMAND ends; COMMAND's exit status is passed on.
# --durable keeps PostgreSQL's own settings (every commit flushed to disk, as on a real server), for
# benchmarks; without it the cluster skips the flushes, as nothing in it has to survive a crash.
set -euo pipefail

durable=0
if [[ ${1-} == --durable ]]; then
    durable=1
    shift
fi

if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--durable] COMMAND [ARGS...]" >&2
    exit 2
fi

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z "$pg_bin" ]]; then
    pg_ctl_path=$(command -v pg_ctl || true)
    pg_bin=${pg_ctl_path%/pg_ctl}
fi
if [[ -z "$pg_bin" || ! -x "$pg_bin/initdb" ]]; then
    echo "$0: PostgreSQL's server programs were not found (apt-get install postgresql)" >&2
    exit 1
fi

# initdb and the server refuse to run as root.
as_owner=()
if [[ $EUID -eq 0 ]]; then
    as_owner=(runuser -u postgres --)
fi

cluster=$(mktemp -d /tmp/lumocard-pg.XXXXXX)
data="$cluster/data"
log="$cluster/server.log"
server_started=0

cleanup() {
    if [[ $server_started -eq 1 ]]; then
        "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ $EUID -eq 0 ]]; then
    chown postgres: "$cluster"
fi

if ! "${as_owner[@]}" "$pg_bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C --no-sync \
        --auth-local=trust --auth-host=scram-sha-256 >"$cluster/initdb.log" 2>&1; then
    cat "$cluster/initdb.log" >&2
    exit 1
fi

cat >>"$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$cluster'
max_connections = 100
lc_messages = 'C'
log_min_messages = warning
EOF
if [[ $durable -eq 0 ]]; then
    # A cluster for tests only: nothing here has to survive a crash.
    cat >>"$data/postgresql.conf" <<EOF
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 32MB
max_wal_size = 256MB
checkpoint_timeout = 30min
EOF
fi

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    if "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$data" -l "$log" -o "-p $port" -w -t 60 start >"$cluster/pg_ctl.log" 2>&1; then
        server_started=1
        break
    fi
    # Another program may have taken the port in between; anything else is a real failure.
    grep -qs 'could not bind\|Address already in use' "$log" || break
done
if [[ $server_started -ne 1 ]]; then
    echo "$0: the test server did not start; its log:" >&2
    cat "$cluster/pg_ctl.log" "$log" >&2 2>/dev/null
    exit 1
fi

role=lumocard_test
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
"${as_owner[@]}" "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -p "$port" -U postgres -d postgres \
    >/dev/null <<EOF
CREATE ROLE $role LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE $role OWNER $role;
EOF

# The password goes where libpq looks for it, so URIs written to settings files stay without one.
export PGPASSFILE="$cluster/pgpass"
(umask 077 && echo "*:*:*:$role:$password" >"$PGPASSFILE")
export LUMOCARD_TEST_SERVER="postgresql://$role@127.0.0.1:$port/$role?sslmode=disable"

set +e
"$@"
status=$?
set -e
exit $status
