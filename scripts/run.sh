#!/usr/bin/env bash
# Sets everything up, builds, starts a local reference server with demo data on
# a loopback port and runs the client against it. The server stops when the
# client closes; the script ends with the client's exit status.
#
#   JOBS                     parallel build jobs (default: every core)
#   VANTORLY_ADMIN_PASSWORD  the demo users' password, used when the demo
#                            database is created (without it the server makes
#                            one up and shows it on the terminal)
#   VANTORLY_DEMO_DIR        the demo database's folder
#   VANTORLY_DEMO_PORT       the server's port (default 22222)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: JOBS must be a positive whole number, not \"$jobs\"" >&2
  exit 2
fi

scripts/setup.sh
cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "$jobs" --target vantorly vantorly-server

data=${VANTORLY_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vantorly-demo}
port=${VANTORLY_DEMO_PORT:-22222}
db=$data/demo.sqlite
mkdir -p "$data"
# The server creates the database file before it asks for the demo users'
# password; a file this run created is removed again if the start fails, so
# that the next start fills it with the demo data.
created_here=false
[ -e "$db" ] || created_here=true
log=$(mktemp)
server=""
stop_server() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    wait "$server" 2>/dev/null || true
    server=""
  fi
}
trap 'stop_server; rm -f "$log"' EXIT

# One process and no load balancer: nothing to drain at the stop.
build/release/server/vantorly-server --db "$db" --listen 127.0.0.1 --port "$port" --demo --drain-seconds 0 >"$log" 2>&1 &
server=$!
listening=false
for _ in $(seq 1 300); do
  if grep -q "listening on" "$log"; then
    listening=true
    break
  fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! $listening; then
  stop_server
  cat "$log" >&2
  echo "run.sh: the server did not start" >&2
  if $created_here; then
    rm -f "$db" "$db-wal" "$db-shm" "$db-journal"
    echo "run.sh: removed the database this start created ($db)" >&2
  fi
  exit 1
fi
cat "$log"

client=(build/release/src/ui/vantorly --server "127.0.0.1:$port")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client on a virtual display (xvfb-run)."
  client=(xvfb-run -a "${client[@]}")
fi
status=0
"${client[@]}" || status=$?

if ! kill -0 "$server" 2>/dev/null; then
  server_status=0
  wait "$server" 2>/dev/null || server_status=$?
  server=""
  if ((server_status > 128)); then
    how="was ended by signal $((server_status - 128))"
  else
    how="exited with status $server_status"
  fi
  echo "run.sh: the server stopped before the client closed: it $how. Its output:" >&2
  cat "$log" >&2
fi
exit "$status"
