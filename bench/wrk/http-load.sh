#!/usr/bin/env bash
# Bounded HTTP load with wrk (./setup --test installs it).
#   bench/wrk/http-load.sh URL [seconds=10] [connections=64] [mode=convert|tools]
# URL may be a base (http://127.0.0.1:8787) or a full URL; with no path the
# mode's path is appended (/v1/convert for convert, /v1/tools for tools).
#   convert: POST {"tool":"math","input":"1+2*3"}, Content-Type application/json
#   tools:   GET /v1/tools
# (both load.lua, told apart by LOAD_MODE)
# Prints one line:  req/s=<n> p50_ms=<x> p99_ms=<y> errors=<n>
#   errors = wrk "status" errors (responses with status >= 400, wrk's
#   "Non-2xx or 3xx" count) + socket errors (connect+read+write+timeout).
# Env: THREADS (wrk threads, default 4), MODE (instead of the 4th argument),
#   WRK_TIMEOUT (per-request timeout, default 2s), LOG (full wrk output,
#   default /tmp/http-load-last.txt), VERBOSE=1 (also print wrk's own report
#   to stderr), SERVER_PIDS="pid ..." (append server/wrk/machine CPU use, in
#   cores, measured from /proc over the run).
# Only loopback targets are accepted.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
url="${1:?usage: $0 URL [seconds] [connections] [convert|tools]}"
secs="${2:-10}"
conns="${3:-64}"
mode="${4:-${MODE:-convert}}"
threads="${THREADS:-4}"
log="${LOG:-/tmp/http-load-last.txt}"
command -v wrk >/dev/null || { echo "wrk not found: ./setup --test installs it" >&2; exit 1; }
[[ "$secs" =~ ^[0-9]+$ && "$secs" -ge 1 && "$secs" -le 600 ]] || { echo "seconds must be 1..600" >&2; exit 2; }
[[ "$conns" =~ ^[0-9]+$ && "$conns" -ge 1 ]] || { echo "connections must be a positive number" >&2; exit 2; }
(( conns >= threads )) || threads="$conns"

case "$mode" in
  convert) load_mode=convert; path="/v1/convert" ;;
  tools|get) load_mode=tools; path="/v1/tools" ;;
  *) echo "mode must be convert or tools" >&2; exit 2 ;;
esac

# Loopback only.
hostport="${url#*://}"; hostport="${hostport%%/*}"
host="${hostport%:*}"; [[ "$hostport" == \[*\]* ]] && host="${hostport%%]*}]"
case "$host" in
  127.*|localhost|"[::1]") ;;
  *) echo "refusing non-loopback target: $host" >&2; exit 2 ;;
esac
rest="${url#*://}"
if [[ "$rest" != */* || "${rest#*/}" == "" ]]; then url="${url%/}$path"; fi

cpu_of() {  # utime+stime (clock ticks) summed over the given pids (all threads)
  local t=0 p f
  for p in "$@"; do
    if [[ -r /proc/$p/stat ]]; then
      f="$(cat /proc/$p/stat 2>/dev/null)" || continue
      f="${f##*) }"; read -r -a a <<<"$f"
      t=$(( t + a[11] + a[12] ))
    fi
  done
  echo "$t"
}
machine_busy() {  # busy and total jiffies from /proc/stat
  read -r _ u n s i w q sq st _ < /proc/stat
  echo "$(( u + n + s + q + sq + st )) $(( u + n + s + i + w + q + sq + st ))"
}

read -r -a spids <<<"${SERVER_PIDS:-}"
s0="$(cpu_of "${spids[@]}")"; read -r b0 t0 <<<"$(machine_busy)"
start_ns="$(date +%s%N)"
# Subshell so that `times` reports wrk's CPU (children user/sys).
out="$( (LOAD_MODE="$load_mode" timeout $(( secs + 30 )) wrk -t "$threads" -c "$conns" -d "${secs}s" --timeout "${WRK_TIMEOUT:-2s}" \
          --latency -s "$here/load.lua" "$url"; rc=$?; times; exit $rc) 2>&1 )" || {
  echo "$out" > "$log"; echo "wrk failed (see $log):" >&2; tail -5 "$log" >&2; exit 1; }
end_ns="$(date +%s%N)"
s1="$(cpu_of "${spids[@]}")"; read -r b1 t1 <<<"$(machine_busy)"
echo "$out" > "$log"
if [[ "${VERBOSE:-0}" == 1 ]]; then grep -Ev '^BENCH |^[0-9]+m[0-9.]+s [0-9]+m[0-9.]+s$' "$log" >&2; fi

line="$(grep '^BENCH ' <<<"$out" | tail -1)"
[[ -n "$line" ]] || { echo "no BENCH line in wrk output (see $log)" >&2; exit 1; }
declare -A v; for kv in ${line#BENCH }; do v[${kv%%=*}]="${kv#*=}"; done

summary="$(awk -v r="${v[requests]}" -v d="${v[duration_us]}" -v p50="${v[p50_us]}" -v p99="${v[p99_us]}" \
  -v se="${v[status_errors]}" -v so="${v[socket_errors]}" \
  'BEGIN { printf "req/s=%.0f p50_ms=%.3f p99_ms=%.3f errors=%d", r / (d / 1e6), p50 / 1000, p99 / 1000, se + so }')"

if (( ${#spids[@]} > 0 )); then
  hz="$(getconf CLK_TCK)"
  # `times` line 2: children "XmY.YYYs XmY.YYYs" (user, sys).
  wrk_cpu="$(grep -E '^[0-9]+m[0-9.]+s [0-9]+m[0-9.]+s$' <<<"$out" | tail -1 | \
    awk '{ s=0; for (i=1;i<=2;i++) { split($i, a, "m"); sub("s","",a[2]); s += a[1]*60 + a[2] } print s }')"
  summary+="$(awk -v ds="$(( s1 - s0 ))" -v hz="$hz" -v w="${wrk_cpu:-0}" -v ns="$(( end_ns - start_ns ))" \
    -v db="$(( b1 - b0 ))" -v dt="$(( t1 - t0 ))" -v cores="$(nproc)" \
    'BEGIN { wall = ns / 1e9; printf " cpu_server=%.2f cpu_wrk=%.2f cpu_machine=%.2f/%d", ds / hz / wall, w / wall, (dt > 0 ? db / dt * cores : 0), cores }')"
fi
echo "$summary"
