#!/usr/bin/env bash
# Load scenario of the HTTP layer: wrk on loopback with keep-alive against
# bench/http_hello_server (a fixed small answer) and against nginx serving
# the same bytes as a static file, both pinned to the same 4 cores, wrk to
# others; prints both rates and their ratio. Then the resident memory of
# the server holding 10,000 idle keep-alive connections.
# Usage: bench/http_load.sh [build-dir] [seconds per run]; ROUNDS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
idle_count=${IDLE_CONNECTIONS:-10000}
rounds=${ROUNDS:-3}
scripts/install-deps.sh wrk nginx curl python3
[ -x "$build/http_hello_server" ] || { echo "build $build/http_hello_server first"; exit 1; }
source bench/load_common.sh
larch_port=$(free_port)
nginx_port=$(free_port)

printf 'Hello, world' >"$work/hello.txt"
chmod 755 "$work"
chmod 644 "$work/hello.txt"
cat >"$work/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 16384; }
http {
  access_log off;
  default_type text/plain;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work;
    location / { try_files /hello.txt =404; }
  }
}
CONF

taskset -c "$server_cores" "$build/http_hello_server" "127.0.0.1:$larch_port" &
pids+=($!)
larch_pid=$!
taskset -c "$server_cores" /usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
sleep 1
kill -0 "$larch_pid" || { echo "http_hello_server did not start"; exit 1; }
grep -q emerg "$work/nginx-error.log" 2>/dev/null && { cat "$work/nginx-error.log"; exit 1; }
curl -fsS "http://127.0.0.1:$larch_port/" >/dev/null
curl -fsS "http://127.0.0.1:$nginx_port/" >/dev/null

# Rounds alternate which server goes first, so that drift hits both alike.
larch_rates=() nginx_rates=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    larch_rates+=("$(rate $larch_port)") nginx_rates+=("$(rate $nginx_port)")
  else
    nginx_rates+=("$(rate $nginx_port)") larch_rates+=("$(rate $larch_port)")
  fi
done
larch_rate=$(printf '%s\n' "${larch_rates[@]}" | median)
nginx_rate=$(printf '%s\n' "${nginx_rates[@]}" | median)
echo "larch http layer: ${larch_rates[*]} requests/s (median $larch_rate)"
echo "nginx:            ${nginx_rates[*]} requests/s (median $nginx_rate)"
awk -v a="$larch_rate" -v b="$nginx_rate" 'BEGIN { printf "ratio larch/nginx: %.2f\n", a / b }'

rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
before=$(rss_kib "$larch_pid")
mkfifo "$work/hold"
python3 bench/idle_connections.py "$larch_port" "$idle_count" <"$work/hold" >"$work/idle.out" &
idle_pid=$!
pids+=($idle_pid)
exec 3>"$work/hold"
for _ in $(seq 600); do
  grep -q idle "$work/idle.out" 2>/dev/null && break
  sleep 0.1
done
grep -q idle "$work/idle.out" || { echo "idle connections did not open"; exit 1; }
sleep 1
after=$(rss_kib "$larch_pid")
exec 3>&-
echo "RSS before: ${before} KiB, with $idle_count idle keep-alive connections: ${after} KiB"
awk -v a="$after" -v b="$before" -v n="$idle_count" \
  'BEGIN { printf "per idle connection: %.0f bytes\n", (a - b) * 1024 / n }'
