#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks:
#   pg-test-cluster.sh start DIR   creates DIR/data, starts the server on a free
#                                  private port (127.0.0.1 and a socket in DIR),
#                                  writes DIR/env with the variables to export
#   pg-test-cluster.sh stop DIR    stops it and removes DIR
# PostgreSQL refuses to run as root; as root the server runs as "postgres".
set -euo pipefail

command="${1:-}"
dir="${2:-}"
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

bin=""
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/pg_ctl" ] && bin="$candidate"
done
if [ -z "$bin" ]; then
    echo "PostgreSQL server binaries not found (install Debian's postgresql)" >&2
    exit 3
fi

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$command" in
start)
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir"
    fi
    chmod 700 "$dir"
    user=tessivar
    # A random password, for this run only; the clients find it in a private
    # pgpass file, as they would in ~/.pgpass.
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" > "$dir/pwfile"
    chmod 600 "$dir/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pwfile"
    as_owner "$bin/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    rm -f "$dir/pwfile"
    mkdir -p "$dir/socket"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/socket"
    started=0
    for attempt in 1 2 3 4 5 6 7 8; do
        port=$(( 40000 + RANDOM % 20000 ))
        if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir/socket -c fsync=off" \
            start >/dev/null 2>&1; then
            started=1
            break
        fi
    done
    if [ "$started" -ne 1 ]; then
        echo "the test PostgreSQL cluster did not start; see $dir/server.log" >&2
        tail -5 "$dir/server.log" >&2 || true
        exit 1
    fi
    # The client side (root or the developer) owns the pgpass file.
    client="$(mktemp -d)"
    printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$user" "$password" > "$client/pgpass"
    chmod 600 "$client/pgpass"
    {
        echo "export TESSIVAR_TEST_PG='host=127.0.0.1 port=$port user=$user dbname=postgres'"
        echo "export PGPASSFILE='$client/pgpass'"
        echo "TESSIVAR_TEST_PG_CLIENT='$client'"
    } > "$dir/env"
    chmod 644 "$dir/env"
    ;;
stop)
    if [ -f "$dir/env" ]; then
        client="$(sed -n "s/^TESSIVAR_TEST_PG_CLIENT='\(.*\)'$/\1/p" "$dir/env")"
        [ -n "$client" ] && rm -rf "$client"
    fi
    if [ -d "$dir/data" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
