# What the server benches share, sourced by them: a temporary folder removed
# at the end with every process the bench started, a free loopback port, and
# a throwaway PostgreSQL cluster (the Debian postgresql package) on a free
# port with synchronous_commit=off, stopped at the end.
# bench_name names the temporary folder (default vantorly-bench).
pgbin=${VANTORLY_PG_BIN:-/usr/lib/postgresql/15/bin}
tmp=$(mktemp -d "/tmp/${bench_name:-vantorly-bench}-XXXXXX")
pids=()
pgdata=""
runas=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ -n "$pgdata" ] && "${runas[@]}" "$pgbin/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_pg() {
  [ "$(id -u)" -eq 0 ] && runas=(runuser -u postgres --) && chown postgres: "$tmp"
  local pw; pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  echo "$pw" >"$tmp/pw"; chmod 644 "$tmp/pw"
  pgdata=$tmp/pg
  "${runas[@]}" "$pgbin/initdb" -D "$pgdata" -U vantorly --pwfile="$tmp/pw" -A scram-sha-256 -E UTF8 --locale=C >/dev/null
  rm -f "$tmp/pw"
  pgport=$(freeport)
  "${runas[@]}" "$pgbin/pg_ctl" -D "$pgdata" -l "$tmp/pg.log" -w -o "-c listen_addresses=127.0.0.1 -p $pgport -k $tmp -c synchronous_commit=off -c shared_buffers=256MB -c max_connections=200" start >/dev/null
  echo "127.0.0.1:$pgport:*:vantorly:$pw" >"$tmp/pgpass"; chmod 600 "$tmp/pgpass"
  export PGPASSFILE=$tmp/pgpass
}
pg_newdb() { # name -> URL
  psql -q -h 127.0.0.1 -p "$pgport" -U vantorly -d postgres -c "CREATE DATABASE $1" >/dev/null
  echo "postgresql://vantorly@127.0.0.1:$pgport/$1"
}
