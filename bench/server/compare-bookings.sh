#!/usr/bin/env bash
# The stock ledger's cost (a benchmark, not a test): CreateJobItem calls per
# second with 16 kept-alive clients booking lines of one stock item on one
# job, for an older build and this one side by side (alternating runs, each
# on a fresh database), on SQLite and PostgreSQL; then ListStockMoves of an
# item with 100 000 moves on SQLite (best of 5, the whole call).
# Usage: compare-bookings.sh BUILD_DIR BASE_BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
base=$(cd "${2:?base build directory}" && pwd)
secs=${3:-5}
rounds=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench-lib.sh"
server() { # BIN DB: starts a server without sessions, sets $url and $spid
  local bin=$1 db=$2 out; out=$(mktemp -p "$tmp")
  VANTORLY_ADMIN_PASSWORD=bench "$bin" --db "$db" --port 0 --no-auth >"$out" 2>"$out.err" &
  spid=$!
  pids+=("$spid")
  while ! grep -q listening "$out" 2>/dev/null; do
    kill -0 "$spid" 2>/dev/null || { cat "$out.err" >&2; exit 1; }
    sleep 0.1
  done
  url="http://127.0.0.1:$(sed -n 's/.*://p' "$out")"
}
stop() { kill "$1"; wait "$1" 2>/dev/null || true; }
post() { curl -s -o /dev/null -H 'Content-Type: application/json' -d "$2" "$url/root/$1"; }
bookings() { # BIN KIND -> calls/s
  local db
  if [ "$2" = pg ]; then db=$(pg_newdb "b$RANDOM$RANDOM"); else db=$tmp/$RANDOM$RANDOM.db; fi
  server "$1" "$db"
  post StockService.CreateStock '[{"RowID":0,"Descr":"bench","LevelCurr":100000000,"StockType":0,"Status":0}]'
  post JobService.CreateJob '[{"RowID":0,"FaultDescr":"bench"}]'
  wrk -t4 -c16 -d"${secs}s" -s "$here/booking.lua" "$url/root/JobItemService.CreateJobItem" |
    awk '/Requests\/sec/ {print $2}'
  stop "$spid"
}
median() { python3 -c 'import statistics,sys; print(round(statistics.median(map(float,sys.argv[1:])),1))' "$@"; }

echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); ${secs}s per wrk run, $rounds rounds"
[ -x "$pgbin/initdb" ] && start_pg
for kind in sqlite pg; do
  [ "$kind" = pg ] && [ -z "$pgdata" ] && { echo "PostgreSQL not installed"; continue; }
  b=(); a=()
  for _ in $(seq "$rounds"); do
    b+=("$(bookings "$base/server/vantorly-server" "$kind")")
    a+=("$(bookings "$build/server/vantorly-server" "$kind")")
  done
  echo "$kind CreateJobItem clients=16 calls/s before: ${b[*]} (median $(median "${b[@]}")) after: ${a[*]} (median $(median "${a[@]}"))"
done

# ListStockMoves of one item with 100 000 moves (written straight into the table).
db=$tmp/moves.db
server "$build/server/vantorly-server" "$db"
post StockService.CreateStock '[{"RowID":0,"Descr":"bench","LevelCurr":1,"StockType":0,"Status":0}]'
stop "$spid"
sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<99999)
  INSERT INTO StockMove(StockID,Change,LevelAfter,Reason,JobID,SiteID,LineNo,UserName,CreatedOn)
  SELECT 1,-1,1-i,'Booked on job',1,0,i,'bench',136000000000+i FROM n;"
server "$build/server/vantorly-server" "$db"
best=""
for _ in 1 2 3 4 5; do
  t=$(curl -s -o "$tmp/moves.json" -w '%{time_total}' -H 'Content-Type: application/json' -d '[1]' "$url/root/StockLedgerService.ListStockMoves")
  best=$(python3 -c "import sys; a=sys.argv[1]; b=float(sys.argv[2]); print(b if a=='' or b<float(a) else a)" "$best" "$t")
done
echo "sqlite ListStockMoves(100 000 moves) answer bytes=$(wc -c <"$tmp/moves.json") best-of-5 s=$best"
stop "$spid"
