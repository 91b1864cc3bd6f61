#!/usr/bin/env bash
# Load scenario of FastCGI serving: nginx in front of larch, GET "/" with
# keep-alive, over HTTP (proxy_pass, keep-alive upstream) and over FastCGI
# (fastcgi_pass, keep-alive upstream, fastcgi_keep_conn on) to TCP and to a
# Unix-domain socket. nginx and the larch processes are pinned to the same
# cores, wrk to others; prints each path's rate and server CPU per request
# and the ratios FastCGI / HTTP proxy.
# Usage: bench/fastcgi_load.sh [build-dir] [seconds per run]; ROUNDS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
rounds=${ROUNDS:-3}
scripts/install-deps.sh wrk nginx curl python3
[ -x "$build/larch-site" ] || { echo "build $build/larch-site first"; exit 1; }
source bench/load_common.sh
chmod 755 "$work"  # nginx's workers may run as another user
http_port=$(free_port)
fastcgi_port=$(free_port)
front_ports=("$(free_port)" "$(free_port)" "$(free_port)")
paths=("HTTP proxy" "FastCGI over TCP" "FastCGI over a Unix socket")
socket=$work/larch.sock

start_site http "HTTPAddr = 127.0.0.1" "HTTPPort = $http_port"
start_site fastcgi-tcp "EnableFcgi = true" "HTTPAddr = 127.0.0.1" "HTTPPort = $fastcgi_port"
start_site fastcgi-unix "EnableFcgi = true" "HTTPPort = 0" "HTTPAddr = $socket"
larch_pids=("${pids[@]}")

# The FastCGI parameters are those larch reads (README: "Behind nginx").
fastcgi_location() {
  cat <<LOCATION
    location / {
      fastcgi_param REQUEST_METHOD \$request_method;
      fastcgi_param REQUEST_URI \$request_uri;
      fastcgi_param SERVER_PROTOCOL \$server_protocol;
      fastcgi_param CONTENT_TYPE \$content_type;
      fastcgi_param CONTENT_LENGTH \$content_length;
      fastcgi_param REMOTE_ADDR \$remote_addr;
      fastcgi_param REMOTE_PORT \$remote_port;
      fastcgi_pass $1;
      fastcgi_keep_conn on;
    }
LOCATION
}
mkdir -p "$work/nginx"
# Run as root, nginx's workers would become "nobody", who may not connect to
# the socket larch made: they keep this user.
user=""
[ "$(id -u)" -eq 0 ] && user="user $(id -un);"
cat >"$work/nginx/nginx.conf" <<CONF
$user
worker_processes 4;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 16384; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  keepalive_requests 1000000;
  upstream larch_http { server 127.0.0.1:$http_port; keepalive 256; keepalive_requests 1000000; }
  upstream larch_tcp { server 127.0.0.1:$fastcgi_port; keepalive 256; keepalive_requests 1000000; }
  upstream larch_unix { server unix:$socket; keepalive 256; keepalive_requests 1000000; }
  server {
    listen 127.0.0.1:${front_ports[0]};
    location / {
      proxy_pass http://larch_http;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
  server {
    listen 127.0.0.1:${front_ports[1]};
$(fastcgi_location larch_tcp)
  }
  server {
    listen 127.0.0.1:${front_ports[2]};
$(fastcgi_location larch_unix)
  }
}
CONF
taskset -c "$server_cores" /usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
nginx_pid=$!

for port in "${front_ports[@]}"; do
  for _ in $(seq 50); do curl -fs -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  curl -fsS -o "$work/$port.body" "http://127.0.0.1:$port/"
  cmp -s "$work/${front_ports[0]}.body" "$work/$port.body" || {
    echo "the page through port $port differs from the page over the HTTP proxy"
    exit 1
  }
done
server_pids="${larch_pids[*]} $nginx_pid $(cat "/proc/$nginx_pid/task/$nginx_pid/children")"

# CPU ticks (user and system) of the given processes.
ticks() {
  local sum=0 pid fields
  for pid in "$@"; do
    read -ra fields <<<"$(cut -d')' -f2- "/proc/$pid/stat")"
    sum=$((sum + fields[11] + fields[12]))
  done
  echo "$sum"
}
hz=$(getconf CLK_TCK)
# Prints "requests/s microseconds-of-server-CPU/request" for one path.
measure() {
  local before after
  before=$(ticks $server_pids)
  taskset -c "$client_cores" wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" \
    "http://127.0.0.1:${front_ports[$1]}/" >"$work/wrk.out"
  after=$(ticks $server_pids)
  awk -v ticks=$((after - before)) -v hz="$hz" '/requests in/ { n = $1 } /Requests\/sec/ { r = $2 }
    END { printf "%s %.1f\n", r, ticks * 1e6 / hz / n }' "$work/wrk.out"
}

for path in 0 1 2; do measure $path >/dev/null; done
# Rounds rotate which path goes first, so that drift hits all alike.
declare -A rates cpu
for round in $(seq "$rounds"); do
  for step in 0 1 2; do
    path=$(((round + step) % 3))
    read -r rate per_request <<<"$(measure $path)"
    rates[$path]+="$rate " cpu[$path]+="$per_request "
  done
done
declare -A median_rate
for path in 0 1 2; do
  median_rate[$path]=$(printf '%s\n' ${rates[$path]} | median)
  printf '%-28s %s requests/s (median %s), server CPU per request %s us\n' "nginx -> larch, ${paths[$path]}:" \
    "${rates[$path]}" "${median_rate[$path]}" "$(printf '%s\n' ${cpu[$path]} | median)"
done
for path in 1 2; do
  awk -v a="${median_rate[$path]}" -v b="${median_rate[0]}" -v name="${paths[$path]}" \
    'BEGIN { printf "ratio %s / HTTP proxy: %.2f (target: at least 1.0)\n", name, a / b }'
done
