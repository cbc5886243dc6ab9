#!/usr/bin/env bash
# The worker-process hop under load: POST /v1/convert of math (inline),
# small format and geom calls and 2 MiB format documents (all in a worker),
# against a server built before the workers (BEFORE, where they ran on an
# in-process thread pool), with the math rate of nginx and the hyper peer
# beside them. Every server runs 4 threads; rounds alternate the order.
#   bench/worker-hop.sh [seconds=8] [rounds=3]
# Env: BEFORE (the older server binary; required), BUILD_DIR (default build),
#   HYPER_BIN (the hyper peer's binary; its row is skipped without it),
#   NGINX_URL (default http://127.0.0.1:18081, started by the shared
#   harness's nginx.sh if nothing answers there).
# Needs wrk (scripts/install-deps --test). Prints one line per run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secs="${1:-8}"
rounds="${2:-3}"
after="${BUILD_DIR:-$root/build}/server/pelloriand-server"
before="${BEFORE:?BEFORE: the server binary to compare with}"
nginx_url="${NGINX_URL:-http://127.0.0.1:18081}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Request bodies.
echo '{"tool":"math","input":"1+2*3"}' >"$work/math.json"
echo '{"tool":"format","options":{"target":"yaml"},"input":"{\"name\":\"pelloriand\",\"port\":8787}"}' \
  >"$work/format.json"
echo '{"tool":"geom","options":{"target":"centroid"},"input":"{\"type\":\"Point\",\"coordinates\":[1000,1000]}"}' \
  >"$work/geom.json"
python3 - "$work/format-2mib.json" <<'PY'
import json, sys
rows, size = [], 0
while size < 2 * 1024 * 1024 - 200:
    row = {"id": len(rows), "name": "row %d" % len(rows), "tags": ["a", "b"], "ok": True}
    text = json.dumps(row)
    rows.append(row)
    size += len(json.dumps(text)) + 2
document = json.dumps(rows)
while len(json.dumps({"tool": "format", "options": {"target": "yaml"}, "input": document})) > 2 * 1024 * 1024:
    rows.pop()
    document = json.dumps(rows)
json.dump({"tool": "format", "options": {"target": "yaml"}, "input": document}, open(sys.argv[1], "w"))
PY

start_server() {  # binary port
  TOKIO_WORKER_THREADS=4 PELLORIAND_PORT="$2" "$1" >/dev/null 2>&1 &
  pids+=($!)
}
start_server "$before" 18791
start_server "$after" 18792
if [[ -n "${HYPER_BIN:-}" ]]; then
  HYPER_PEER_THREADS=4 HYPER_PEER_ADDR=127.0.0.1:18793 "$HYPER_BIN" >/dev/null 2>&1 &
  pids+=($!)
fi
curl -fsS -o /dev/null -X POST "$nginx_url/v1/convert" 2>/dev/null ||
  $root/bench/peers/nginx.sh start >/dev/null
sleep 1

run() {  # label url body connections
  local out rate p99
  out="$(BODY_FILE="$3" wrk -t4 -c"$4" -d"${secs}s" --latency -s "$root/bench/convert-body.lua" \
    "$2/v1/convert" 2>&1)"
  rate="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  errors="$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr '\n' ' ')"
  printf '%-22s req/s=%-10s p99=%-9s load=%s %s\n' "$1" "$rate" "$p99" \
    "$(cut -d' ' -f1 /proc/loadavg)" "$errors"
}

# One body on both builds, in the round's order.
both() {  # body connections
  local build port
  for build in "${order[@]}"; do
    port=18791
    [[ "$build" == after ]] && port=18792
    run "$build $1" "http://127.0.0.1:$port" "$work/$1.json" "$2"
  done
}

for round in $(seq "$rounds"); do
  echo "round $round"
  order=(before after)
  ((round % 2 == 0)) && order=(after before)
  run "nginx math" "$nginx_url" "$work/math.json" 64
  [[ -n "${HYPER_BIN:-}" ]] && run "hyper math" http://127.0.0.1:18793 "$work/math.json" 64
  for body in math format geom; do both "$body" 64; done
  both format-2mib 8
done
