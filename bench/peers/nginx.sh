#!/usr/bin/env bash
# Peer A: nginx serving fixed JSON on 127.0.0.1:18081.
#   bench/peers/nginx.sh start      # worker_processes 4 (as in nginx.conf)
#   NGINX_WORKERS=auto bench/peers/nginx.sh start   # variant: one worker per core
#   bench/peers/nginx.sh stop | status | restart
#   bench/peers/nginx.sh fg         # foreground (Ctrl-C to stop)
# Env: NGINX_PREFIX (default /tmp/bench-nginx), NGINX_WORKERS (4 | auto | N).
# Needs: apt-get install nginx-light (only the binary is used; the system
# service is not started or touched).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="${NGINX_PREFIX:-/tmp/bench-nginx}"
workers="${NGINX_WORKERS:-4}"
pidfile="$prefix/logs/nginx.pid"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[[ -x "$nginx_bin" ]] || { echo "nginx not found: apt-get install nginx-light" >&2; exit 1; }
[[ "$workers" =~ ^(auto|[0-9]+)$ ]] || { echo "NGINX_WORKERS must be auto or a number" >&2; exit 2; }

prepare() {
  mkdir -p "$prefix/conf" "$prefix/logs" "$prefix/tmp"
  sed -e "s/^worker_processes .*;/worker_processes $workers;/" \
      -e "s/^daemon .*;/daemon ${1:-on};/" \
      "$here/nginx.conf" > "$prefix/conf/nginx.conf"
  "$nginx_bin" -q -t -p "$prefix/" -c "$prefix/conf/nginx.conf"
}

running_pid() {
  [[ -s "$pidfile" ]] || return 1
  local pid; pid="$(cat "$pidfile")"
  kill -0 "$pid" 2>/dev/null && echo "$pid"
}

case "${1:-}" in
  start)
    if pid="$(running_pid)"; then echo "nginx peer already running (pid $pid)"; exit 0; fi
    prepare on
    "$nginx_bin" -p "$prefix/" -c "$prefix/conf/nginx.conf"
    for _ in $(seq 50); do pid="$(running_pid)" && break; sleep 0.1; done
    pid="$(running_pid)" || { echo "nginx failed to start; see $prefix/logs/error.log" >&2; exit 1; }
    echo "nginx peer started: pid $pid, workers=$workers, http://127.0.0.1:18081 (prefix $prefix)"
    ;;
  fg)
    prepare off
    exec "$nginx_bin" -p "$prefix/" -c "$prefix/conf/nginx.conf"
    ;;
  stop)
    if pid="$(running_pid)"; then
      kill -QUIT "$pid"              # graceful stop of the master we started
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; fi
      echo "nginx peer stopped (pid $pid)"
    else
      echo "nginx peer not running"
    fi
    ;;
  status)
    if pid="$(running_pid)"; then echo "running (pid $pid)"; else echo "not running"; exit 1; fi
    ;;
  restart)
    "$0" stop; "$0" start
    ;;
  *)
    echo "usage: $0 start|stop|status|restart|fg" >&2; exit 2
    ;;
esac
