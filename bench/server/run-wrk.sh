#!/bin/sh
# Calls per second of ListJobsByStatus over 1 000 jobs and of CreateJob, with
# 1 and 16 kept-alive clients, without sessions (--no-auth: the calls and the
# HTTP front are measured, not the logins). Usage: run-wrk.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?build directory}
secs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
VANTORLY_ADMIN_PASSWORD=bench "$build/server/vantorly-server" --db "$tmp/bench.db" --port 0 --bulk 1000 --no-auth >"$tmp/out" 2>"$tmp/err" &
pid=$!
while ! grep -q listening "$tmp/out" 2>/dev/null; do sleep 0.1; done
port=$(sed -n 's/.*://p' "$tmp/out")
url="http://127.0.0.1:$port"
digest=$(printf %s bench | md5sum | cut -d' ' -f1)
token=$(curl -s -X POST -H 'Content-Type: application/json' \
  -d "{\"UserName\":\"admin\",\"UserPass\":\"$digest\"}" "$url/vantorly/login" |
  sed -n 's/.*"Token":"\([0-9a-f]*\)".*/\1/p')
auth="Authorization: Bearer $token"
size=$(curl -s -X POST -H "$auth" -H 'Content-Type: application/json' -d '[15]' "$url/root/JobService.ListJobsByStatus" | wc -c)
echo "cores: $(nproc); ListJobsByStatus answer: $size bytes"
for script in list create; do
  case $script in list) path=/root/JobService.ListJobsByStatus;; create) path=/root/JobService.CreateJob;; esac
  for c in 1 16; do
    t=$(( c < 4 ? c : 4 ))
    rps=$(wrk -t"$t" -c"$c" -d"${secs}s" -H "$auth" -s "$here/$script.lua" "$url$path" | awk '/Requests\/sec/ {print $2}')
    echo "$script clients=$c calls/s=$rps"
  done
done
