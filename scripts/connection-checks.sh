#!/usr/bin/env bash
# The connection checks against the program of one build tree, each on a
# fresh server in a deployment folder of its own on a loopback port:
# connection scale at the descriptor limit, slow clients cut off by
# ServerTimeOut, idle clients held without one, slow readers of a large
# file, and descriptor exhaustion. "quick" runs them at a size for the test
# suite; "full" at the size of the soak run. Exit status 0 when all passed.
#
#   scripts/connection-checks.sh BUILD_DIR [full|quick]
set -euo pipefail

build=$(cd "${1:?usage: scripts/connection-checks.sh BUILD_DIR [full|quick]}" && pwd)
size=${2:-full}
root=$(cd "$(dirname "$0")/.." && pwd)
site="$build/larch-site"
load="$build/connection_load"
for program in "$site" "$load"; do
  [ -x "$program" ] || { echo "connection checks: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/larch-connections-XXXXXX")
pid=""
trap 'stop_site; rm -rf "$work"' EXIT
. "$root/scripts/lib/site.sh"

failed=0
# check "conf lines" "open-files limit or empty" connection_load arguments...
check() {
  local conf=$1 limit=$2
  shift 2
  new_site "$conf"
  [ -f "$work/big.bin" ] && cp "$work/big.bin" "$dir/static/big.bin"
  start_site "$limit"
  "$load" "$@" --port "$port" --pid "$pid" || failed=1
  stop_site
  echo
}

if [ "$size" = full ]; then
  clients=1000 idle=10000 readers=50 big_mib=64 timeout=5 bound=250
  scale=()
else
  clients=100 idle=1000 readers=10 big_mib=16 timeout=2 bound=500
  scale=(--connections 2000 --processes 4)
fi
check "" "" scale "${scale[@]}"
check "ServerTimeOut = $timeout\n" "" trickle --timeout "$timeout" --clients "$clients" \
  --latency-bound "$bound"
check "ServerTimeOut = 0\n" "" idle --clients "$idle" --latency-bound "$bound"
head -c "$((big_mib << 20))" /dev/urandom >"$work/big.bin"
check "" "" slow-readers --target /static/big.bin --size "$((big_mib << 20))" \
  --readers "$readers" --latency-bound "$bound"
rm "$work/big.bin"
new_site ""
start_site 96
"$load" emfile --port "$port" --pid "$pid" --log "$dir/stdout.txt" --over 150 ||
  failed=1
stop_site

[ "$failed" -eq 0 ] && echo "connection checks: passed" || echo "connection checks: failed"
exit "$failed"
