#!/usr/bin/env bash
# Load scenario of the request statistics: GET "/" with keep-alive against
# two copies of larch-site, one with `EnableAdmin` (every request recorded)
# and one without, pinned to the same cores, wrk on others; prints both
# rates and the ratio on/off (target: at least 0.95).
# Usage: bench/admin_load.sh [build-dir] [seconds per run]; ROUNDS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ $build == /* ]] || build=$PWD/$build
seconds=${2:-10}
rounds=${ROUNDS:-3}
scripts/install-deps.sh wrk curl python3
[ -x "$build/larch-site" ] || { echo "build $build/larch-site first"; exit 1; }
source bench/load_common.sh

off_port=$(free_port)
on_port=$(free_port)
admin_port=$(free_port)
start_site off "HTTPAddr = 127.0.0.1" "HTTPPort = $off_port"
start_site on "HTTPAddr = 127.0.0.1" "HTTPPort = $on_port" "EnableAdmin = true" \
  "AdminAddr = 127.0.0.1" "AdminPort = $admin_port"
for port in "$off_port" "$on_port" "$admin_port"; do
  for _ in $(seq 100); do curl -fs -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  curl -fs -o /dev/null "http://127.0.0.1:$port/" || { echo "nothing answers on port $port"; exit 1; }
done

rate "$off_port" >/dev/null
rate "$on_port" >/dev/null
# Rounds alternate which copy goes first, so that drift hits both alike.
off_rates=() on_rates=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    off_rates+=("$(rate "$off_port")") on_rates+=("$(rate "$on_port")")
  else
    on_rates+=("$(rate "$on_port")") off_rates+=("$(rate "$off_port")")
  fi
done
off_rate=$(printf '%s\n' "${off_rates[@]}" | median)
on_rate=$(printf '%s\n' "${on_rates[@]}" | median)
recorded=$(curl -fs "http://127.0.0.1:$admin_port/stats?format=json" |
  python3 -c 'import json, sys; print(sum(r["count"] for r in json.load(sys.stdin) if r["path"] == "/"))')
echo "GET / with $connections keep-alive connections, $rounds rounds of $seconds s"
echo "EnableAdmin off: ${off_rates[*]} requests/s (median $off_rate)"
echo "EnableAdmin on:  ${on_rates[*]} requests/s (median $on_rate); GET / recorded: $recorded"
awk -v a="$on_rate" -v b="$off_rate" \
  'BEGIN { r = a / b; printf "ratio on/off: %.3f (target >= 0.95: %s)\n", r, (r >= 0.95 ? "met" : "MISSED") }'
