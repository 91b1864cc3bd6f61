# Sourced by the load scripts (http_load.sh, admin_load.sh, fastcgi_load.sh):
# the cores of the server and of wrk, free loopback ports, a work folder that
# is removed at exit together with the processes listed in `pids`, a copy of
# larch-site in a deployment folder of its own (`build` absolute), wrk's
# rate against a port (`seconds` long), and the median of numbers.

server_cores=${SERVER_CORES:-0-3}
# wrk needs more cores than the server to keep it busy, where there are some.
if [ "$(nproc)" -ge 12 ]; then default_client=4-11 default_threads=8; else default_client=4-7 default_threads=4; fi
client_cores=${CLIENT_CORES:-$default_client}
connections=${CONNECTIONS:-256}
wrk_threads=${WRK_THREADS:-$default_threads}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts $build/larch-site pinned to the server's cores, in $work/NAME with
# the views, the static files and a conf/app.conf of the lines given.
start_site() {  # name, then the lines of its conf/app.conf
  local name=$1
  shift
  mkdir -p "$work/$name/conf"
  cp -r views static "$work/$name/"
  printf '%s\n' "$@" >"$work/$name/conf/app.conf"
  (cd "$work/$name" && exec taskset -c "$server_cores" "$build/larch-site") >"$work/$name.log" 2>&1 &
  pids+=($!)
}

# Requests per second of GET / on 127.0.0.1:PORT.
rate() {
  taskset -c "$client_cores" wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" "http://127.0.0.1:$1/" |
    awk '/Requests\/sec/ {print $2}'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
