#!/usr/bin/env bash
# Calls per second through HAProxy (deploy/haproxy.cfg) in front of two
# server processes against one process directly, side by side in one run, on
# one throwaway PostgreSQL cluster and database (a benchmark, not a test):
# ListJobsByStatus of 1 000 jobs and CreateJob, 16 kept-alive wrk clients,
# with a session (the token of one login) as a desk would call.
# Usage: compare-balancer.sh BUILD_DIR [SECONDS] [ROUNDS]   (needs wrk, haproxy)
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
secs=${2:-5}
rounds=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
config=$here/../../deploy/haproxy.cfg
bench_name=vantorly-balancer
source "$here/bench-lib.sh"
start_pg
db=$(pg_newdb bench)

server() { # port [ARGS...]
  local port=$1; shift
  VANTORLY_ADMIN_PASSWORD=bench "$build/server/vantorly-server" --db "$db" --port "$port" "$@" \
    >"$tmp/s$port.out" 2>"$tmp/s$port.err" &
  pids+=($!)
  while ! grep -q listening "$tmp/s$port.out" 2>/dev/null; do sleep 0.1; done
}
p1=$(freeport); p2=$(freeport); front=$(freeport)
server "$p1" --bulk 1000
server "$p2"
VANTORLY_BALANCER=127.0.0.1:$front VANTORLY_SERVER_1=127.0.0.1:$p1 VANTORLY_SERVER_2=127.0.0.1:$p2 \
  haproxy -db -q -f "$config" &
pids+=($!)
# Both processes in the rotation.
for _ in $(seq 100); do
  n=$(for _ in 1 2 3 4; do curl -s -D - -o /dev/null "http://127.0.0.1:$front/vantorly/health"; done |
    grep -i '^x-vantorly-server' | sort -u | wc -l || true)
  [ "$n" -eq 2 ] && break
  sleep 0.2
done
digest=$(printf %s bench | md5sum | cut -d' ' -f1)
token=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d "{\"UserName\":\"admin\",\"UserPass\":\"$digest\"}" "http://127.0.0.1:$p1/vantorly/login" |
  sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
rps() { # script url
  wrk -t4 -c16 -d"${secs}s" -H "Authorization: Bearer $token" -s "$here/$1.lua" "$2" | awk '/Requests\/sec/ {print $2}'
}
echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); ${secs}s per wrk run, 16 clients"
# Every list round before the creates, which make the list longer.
for call in list create; do
  for r in $(seq "$rounds"); do
    case $call in list) path=/root/JobService.ListJobsByStatus;; create) path=/root/JobService.CreateJob;; esac
    direct=$(rps "$call" "http://127.0.0.1:$p1$path")
    balanced=$(rps "$call" "http://127.0.0.1:$front$path")
    echo "round $r $call: one process directly $direct, two behind HAProxy $balanced, ratio $(python3 -c "print(round($balanced/$direct,2))")"
  done
done
