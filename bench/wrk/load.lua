-- wrk script for bench/wrk/http-load.sh, keep-alive (wrk default): POST
-- /v1/convert with a small JSON body, or GET /v1/tools when LOAD_MODE is
-- "tools". done() prints one machine-readable line.
if os.getenv("LOAD_MODE") == "tools" then
  wrk.method = "GET"
  wrk.headers["Accept"] = "application/json"
else
  wrk.method = "POST"
  wrk.body = '{"tool":"math","input":"1+2*3"}'
  wrk.headers["Content-Type"] = "application/json"
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format(
    "BENCH requests=%d duration_us=%d p50_us=%d p90_us=%d p99_us=%d max_us=%d mean_us=%.1f status_errors=%d socket_errors=%d\n",
    summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(90), latency:percentile(99), latency.max, latency.mean,
    e.status, e.connect + e.read + e.write + e.timeout))
end
