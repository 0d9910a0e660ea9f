#!/usr/bin/env bash
# Sets everything up, builds, starts a local reference server with demo data on
# a loopback port and runs the client against it. The server stops when the
# client closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "$(nproc)" --target vantorly vantorly-server

data=${VANTORLY_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vantorly-demo}
port=${VANTORLY_DEMO_PORT:-22222}
mkdir -p "$data"
log=$(mktemp)
# The demo users' password comes from VANTORLY_ADMIN_PASSWORD; without it the
# server makes up one when it creates the demo database and shows it below.
build/release/server/vantorly-server --db "$data/demo.sqlite" --listen 127.0.0.1 --port "$port" --demo >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  grep -q "listening on" "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
cat "$log"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client on a virtual display (xvfb-run)."
  xvfb-run -a build/release/src/ui/vantorly --server "127.0.0.1:$port"
else
  build/release/src/ui/vantorly --server "127.0.0.1:$port"
fi
