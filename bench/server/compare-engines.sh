#!/usr/bin/env bash
# Both storage engines side by side in one run (a benchmark, not a test):
#   ListJobsByStatus of 1 000 jobs with 1 and 16 kept-alive clients,
#   CreateJob with 16 clients against one and against two server processes,
#   GetDoc of a 64 MiB document, ListJobItems of 100 000 jobs (300 000 lines).
# Usage: compare-engines.sh BUILD_DIR [SECONDS] [BASE_BUILD_DIR]
# With BASE_BUILD_DIR (an older build, SQLite only) its server is measured
# first in the same run, for before/after ratios.
# PostgreSQL: a throwaway cluster (the Debian postgresql package) in a
# temporary folder on a free port, synchronous_commit=off (like SQLite's
# synchronous=NORMAL: no disk flush per commit), stopped at the end.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
secs=${2:-5}
base=${3:-}
[ -n "$base" ] && base=$(cd "$base" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench-lib.sh"

# server BIN DB [ARGS...]: starts a server, sets $url and $spid
server() {
  local bin=$1 db=$2; shift 2
  local out; out=$(mktemp -p "$tmp")
  # The storage is measured, not the sessions: a server that has them runs open.
  if "$bin" --help 2>/dev/null | grep -q -- --no-auth; then set -- "$@" --no-auth; fi
  VANTORLY_ADMIN_PASSWORD=bench "$bin" --db "$db" --port 0 "$@" >"$out" 2>"$out.err" &
  spid=$!
  pids+=("$spid")
  while ! grep -q listening "$out" 2>/dev/null; do
    kill -0 "$spid" 2>/dev/null || { cat "$out.err" >&2; exit 1; }
    sleep 0.1
  done
  url="http://127.0.0.1:$(sed -n 's/.*://p' "$out")"
}
stop() { kill "$1"; wait "$1" 2>/dev/null || true; }

rps() { # clients script url
  local t=$(( $1 < 4 ? $1 : 4 ))
  wrk -t"$t" -c"$1" -d"${secs}s" -s "$here/$2.lua" "$3" | awk '/Requests\/sec/ {print $2}'
}
call_time() { # url path bodyfile -> seconds of the whole call (the answer read to its end)
  local r
  r=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -H 'Expect:' -H 'Content-Type: application/json' \
    --data-binary @"$3" "$1/root/$2")
  [ "${r%% *}" = 200 ] || { echo "$2 answered ${r%% *}" >&2; exit 1; }
  echo "${r#* }"
}
best_of() { # n command... -> the smallest output
  local n=$1 best=""; shift
  for _ in $(seq "$n"); do
    local t; t=$("$@")
    best=$(python3 -c "import sys; a=sys.argv[1]; b=float(sys.argv[2]); print(b if a=='' or b<float(a) else a)" "$best" "$t")
  done
  echo "$best"
}

# The ID list of ListJobItems: every job of a --bulk 100000 database.
python3 -c 'import json; print(json.dumps([list(range(1,100001))]))' >"$tmp/jobids.json"
# A 64 MiB document for GetDoc (random bytes, base64 in the SaveDoc body).
python3 - "$tmp" <<'EOF'
import base64, json, os, sys
tmp = sys.argv[1]
data = os.urandom(64 << 20)
doc = {"RowID": 0, "JobID": 1, "DocType": "Bench", "FileName": "big.bin", "FileExt": ".bin",
       "FileSize": len(data), "FileDate": 0, "CheckSum": "", "CreatedOn": 0, "CreatedBy": "bench",
       "EditedOn": 0, "EditedBy": "bench"}
with open(tmp + "/savedoc.json", "w") as f:
    f.write("[" + json.dumps(doc) + ',"' + base64.b64encode(data).decode() + '"]')
EOF
echo '[1]' >"$tmp/getdoc.json"
echo '[{"RowID":0,"FaultDescr":"bench"}]' >"$tmp/job.json"

measure() { # label bin dbkind
  local label=$1 bin=$2 kind=$3 db
  new_db() { if [ "$kind" = pg ]; then pg_newdb "b$RANDOM$RANDOM"; else echo "$tmp/$RANDOM$RANDOM.db"; fi; }

  db=$(new_db)
  server "$bin" "$db" --bulk 1000
  local url1=$url one=$spid
  echo "$label ListJobsByStatus(1 000 jobs) clients=1 calls/s=$(rps 1 list "$url1/root/JobService.ListJobsByStatus")"
  echo "$label ListJobsByStatus(1 000 jobs) clients=16 calls/s=$(rps 16 list "$url1/root/JobService.ListJobsByStatus")"
  echo "$label CreateJob clients=16 servers=1 calls/s=$(rps 16 create "$url1/root/JobService.CreateJob")"
  # A second server process on the same database; 8 clients on each.
  server "$bin" "$db"
  local url2=$url two=$spid a b
  a=$(mktemp -p "$tmp"); b=$(mktemp -p "$tmp")
  rps 8 create "$url1/root/JobService.CreateJob" >"$a" &
  local w=$!
  rps 8 create "$url2/root/JobService.CreateJob" >"$b"
  wait "$w"
  echo "$label CreateJob clients=16 servers=2 calls/s=$(python3 -c "print(round($(cat "$a")+$(cat "$b"),2))")"
  stop "$two"; stop "$one"

  db=$(new_db)
  server "$bin" "$db"
  curl -s -o /dev/null -H 'Content-Type: application/json' --data-binary @"$tmp/job.json" "$url/root/JobService.CreateJob"
  curl -s -o /dev/null -H 'Expect:' -H 'Content-Type: application/json' --data-binary @"$tmp/savedoc.json" "$url/root/JobDocService.SaveDoc"
  echo "$label GetDoc(64 MiB) best-of-5 s=$(best_of 5 call_time "$url" JobDocService.GetDoc "$tmp/getdoc.json")"
  stop "$spid"

  db=$(new_db)
  local t0; t0=$(date +%s.%N)
  server "$bin" "$db" --bulk 100000
  echo "$label --bulk 100000 start s=$(python3 -c "import time; print(round(time.time()-$t0,1))")"
  echo "$label ListJobItems(100 000 jobs) best-of-3 s=$(best_of 3 call_time "$url" JobItemService.ListJobItems "$tmp/jobids.json")"
  stop "$spid"
}

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); ${secs}s per wrk run"
[ -n "$base" ] && measure "before/SQLite" "$base/server/vantorly-server" sqlite
measure "after/SQLite" "$build/server/vantorly-server" sqlite
if [ -x "$pgbin/initdb" ]; then
  start_pg
  measure "after/PostgreSQL" "$build/server/vantorly-server" pg
else
  echo "PostgreSQL not installed: $pgbin/initdb missing"
fi
