#!/usr/bin/env bash
# Load scenario of the HTTP layer: wrk on loopback with keep-alive against
# bench/http_hello_server (a fixed small answer) and against nginx and h2o
# serving the same bytes as a static file, tuned as in bench/run.sh, all
# pinned to the same 4 cores, wrk to others; prints the rates and the
# ratios. Then the resident memory of the server holding 10,000 idle
# keep-alive connections, and once they have closed.
# Usage: bench/http_load.sh [build-dir] [seconds per run]; ROUNDS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
idle_count=${IDLE_CONNECTIONS:-10000}
rounds=${ROUNDS:-3}
scripts/install-deps.sh wrk nginx h2o curl python3
[ -x "$build/http_hello_server" ] || { echo "build $build/http_hello_server first"; exit 1; }
source bench/load_common.sh
larch_port=$(free_port)
nginx_port=$(free_port)
h2o_port=$(free_port)
workers=$(awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { split($i, r, "-");
  n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }' <<<"$server_cores")

chmod 755 "$work"
for peer in nginx h2o; do
  mkdir -p "$work/$peer/root" "$work/$peer/tmp"
  printf 'Hello, world' >"$work/$peer/root/index.html"
  : >"$work/$peer/root/404.html"
  chmod -R a+rX "$work/$peer"
done
sed -e "s|@DIR@|$work/nginx|g" -e "s|@PORT@|$nginx_port|g" -e "s|@WORKERS@|$workers|g" \
  -e "s|@NOFILE@|$(ulimit -n)|g" -e "s|@CONNECTIONS@|$((idle_count + 1024))|g" \
  bench/nginx.conf.in >"$work/nginx/nginx.conf"
sed -e "s|@DIR@|$work/h2o|g" -e "s|@PORT@|$h2o_port|g" -e "s|@WORKERS@|$workers|g" \
  -e "s|@CONNECTIONS@|$((idle_count + 1024))|g" bench/h2o.conf.in >"$work/h2o/h2o.conf"

taskset -c "$server_cores" "$build/http_hello_server" "127.0.0.1:$larch_port" &
pids+=($!)
larch_pid=$!
taskset -c "$server_cores" /usr/sbin/nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" \
  -e "$work/nginx/error.log" &
pids+=($!)
taskset -c "$server_cores" "$(command -v h2o || echo /usr/bin/h2o)" -c "$work/h2o/h2o.conf" \
  >"$work/h2o/h2o.log" 2>&1 &
pids+=($!)
for port in $larch_port $nginx_port $h2o_port; do
  for _ in $(seq 50); do curl -fsS -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  curl -fsS -o /dev/null "http://127.0.0.1:$port/" || { echo "nothing answers on $port"; exit 1; }
done

# Rounds alternate the order, so that drift hits all alike.
larch_rates=() nginx_rates=() h2o_rates=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    larch_rates+=("$(rate $larch_port)") nginx_rates+=("$(rate $nginx_port)")
    h2o_rates+=("$(rate $h2o_port)")
  else
    h2o_rates+=("$(rate $h2o_port)") nginx_rates+=("$(rate $nginx_port)")
    larch_rates+=("$(rate $larch_port)")
  fi
done
larch_rate=$(printf '%s\n' "${larch_rates[@]}" | median)
nginx_rate=$(printf '%s\n' "${nginx_rates[@]}" | median)
h2o_rate=$(printf '%s\n' "${h2o_rates[@]}" | median)
echo "larch http layer: ${larch_rates[*]} requests/s (median $larch_rate)"
echo "nginx:            ${nginx_rates[*]} requests/s (median $nginx_rate)"
echo "h2o:              ${h2o_rates[*]} requests/s (median $h2o_rate)"
awk -v a="$larch_rate" -v b="$nginx_rate" -v c="$h2o_rate" \
  'BEGIN { printf "ratio larch/nginx: %.2f   larch/h2o: %.2f\n", a / b, a / c }'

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
wait "$idle_pid" || true
for _ in $(seq 50); do
  [ "$(ss -tanH state established "( sport = :$larch_port )" | wc -l)" = 0 ] && break
  sleep 0.1
done
sleep 1
closed=$(rss_kib "$larch_pid")
awk -v c="$closed" -v b="$before" \
  'BEGIN { printf "RSS once they closed: %d KiB (%+.1f%% of the figure before them)\n", c, (c / b - 1) * 100 }'
