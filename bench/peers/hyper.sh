#!/usr/bin/env bash
# Peer B: minimal hyper 0.14 + tokio + serde_json server on 127.0.0.1:18082.
#   bench/peers/hyper.sh build     # cargo build --release --offline (Debian crates)
#   bench/peers/hyper.sh start     # builds if needed, runs in background
#   bench/peers/hyper.sh stop | status | restart
# Env: HYPER_PEER_THREADS (tokio worker threads, default all cores),
#      HYPER_PEER_ADDR (default 127.0.0.1:18082; loopback only),
#      HYPER_PEER_PIDFILE (default /tmp/bench-hyper-peer.pid), HYPER_PEER_LOG.
# Needs: cargo+rustc (preinstalled toolchain, or Debian's cargo/rustc), and
#        apt-get install librust-hyper-dev \
#        librust-tokio-dev librust-serde-json-dev librust-serde-dev librust-serde-derive-dev
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$here/hyper-peer"
bin="$dir/target/release/hyper-peer"
pidfile="${HYPER_PEER_PIDFILE:-/tmp/bench-hyper-peer.pid}"
logfile="${HYPER_PEER_LOG:-/tmp/bench-hyper-peer.log}"
addr="${HYPER_PEER_ADDR:-127.0.0.1:18082}"

build() {
  [[ -d /usr/share/cargo/registry/hyper-0.14.19 || -n "$(ls -d /usr/share/cargo/registry/hyper-0.14.* 2>/dev/null)" ]] || {
    echo "Debian crate sources missing: apt-get install librust-hyper-dev librust-tokio-dev librust-serde-json-dev librust-serde-dev librust-serde-derive-dev" >&2; exit 1; }
  (cd "$dir" && cargo build --release --offline)
}

running_pid() {
  [[ -s "$pidfile" ]] || return 1
  local pid; pid="$(cat "$pidfile")"
  kill -0 "$pid" 2>/dev/null && [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$bin"* ]] && echo "$pid"
}

case "${1:-}" in
  build) build ;;
  start)
    if pid="$(running_pid)"; then echo "hyper peer already running (pid $pid)"; exit 0; fi
    [[ -x "$bin" ]] || build
    HYPER_PEER_ADDR="$addr" nohup "$bin" > "$logfile" 2>&1 &
    pid=$!; echo "$pid" > "$pidfile"
    for _ in $(seq 50); do
      curl -fsS -o /dev/null "http://$addr/v1/tools" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || { echo "hyper peer exited; see $logfile" >&2; cat "$logfile" >&2; exit 1; }
      sleep 0.1
    done
    echo "hyper peer started: pid $pid, $(cat "$logfile")"
    ;;
  stop)
    if pid="$(running_pid)"; then
      kill -TERM "$pid"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$pidfile"; echo "hyper peer stopped (pid $pid)"
    else
      echo "hyper peer not running"
    fi
    ;;
  status)
    if pid="$(running_pid)"; then echo "running (pid $pid)"; else echo "not running"; exit 1; fi
    ;;
  restart) "$0" stop; "$0" start ;;
  *) echo "usage: $0 build|start|stop|status|restart" >&2; exit 2 ;;
esac
