#!/usr/bin/env bash
# Reproduces the peer figures in bench/wrk/README.md (about 2 minutes, all bounded).
#   bench/peers/run-peers.sh [seconds=10]
# Starts nginx (4 workers) and the hyper peer, warms both up, then runs
# POST /v1/convert at 64 connections alternating A B A B, then 256 connections
# once each, then GET /v1/tools at 64 once each; stops both peers at the end.
# Env: NGINX_WORKERS (default 4), EXTRA_AUTO=1 adds nginx workers=auto runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
secs="${1:-10}"
A=http://127.0.0.1:18081; B=http://127.0.0.1:18082

cleanup() { "$here/nginx.sh" stop >/dev/null 2>&1 || true; "$here/hyper.sh" stop >/dev/null 2>&1 || true; }
trap cleanup EXIT

"$here/nginx.sh" start
"$here/hyper.sh" start
npids() { local m; m="$(cat "${NGINX_PREFIX:-/tmp/bench-nginx}/logs/nginx.pid")"; echo "$m $(pgrep -P "$m" | tr '\n' ' ')"; }
hpids() { cat "${HYPER_PEER_PIDFILE:-/tmp/bench-hyper-peer.pid}"; }

run() {  # label url conns mode pids
  local r; r="$(SERVER_PIDS="$5" "$here/../wrk/http-load.sh" "$2" "$secs" "$3" "$4")"
  printf '%-22s c=%-4s %-8s %s\n' "$1" "$3" "$4" "$r"
  sleep 1
}

"$here/../wrk/http-load.sh" "$A" 2 64 >/dev/null; "$here/../wrk/http-load.sh" "$B" 2 64 >/dev/null   # warm-up
run "A nginx(${NGINX_WORKERS:-4}w)" "$A" 64 convert "$(npids)"
run "B hyper"            "$B" 64 convert "$(hpids)"
run "A nginx(${NGINX_WORKERS:-4}w)" "$A" 64 convert "$(npids)"
run "B hyper"            "$B" 64 convert "$(hpids)"
run "A nginx(${NGINX_WORKERS:-4}w)" "$A" 256 convert "$(npids)"
run "B hyper"            "$B" 256 convert "$(hpids)"
run "A nginx(${NGINX_WORKERS:-4}w)" "$A" 64 tools "$(npids)"
run "B hyper"            "$B" 64 tools "$(hpids)"
if [[ "${EXTRA_AUTO:-0}" == 1 ]]; then
  "$here/nginx.sh" stop >/dev/null; NGINX_WORKERS=auto "$here/nginx.sh" start >/dev/null
  "$here/../wrk/http-load.sh" "$A" 2 64 >/dev/null
  run "A nginx(auto)" "$A" 64 convert "$(npids)"
  run "A nginx(auto)" "$A" 256 convert "$(npids)"
fi
