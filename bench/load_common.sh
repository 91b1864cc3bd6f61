# Sourced by the load scripts (http_load.sh, admin_load.sh): the cores of
# the server and of wrk, free loopback ports, a work folder that is removed
# at exit together with the processes listed in `pids`, wrk's rate against a
# port (`seconds` long), and the median of numbers.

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

# Requests per second of GET / on 127.0.0.1:PORT.
rate() {
  taskset -c "$client_cores" wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" "http://127.0.0.1:$1/" |
    awk '/Requests\/sec/ {print $2}'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
