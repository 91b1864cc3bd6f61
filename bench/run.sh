#!/usr/bin/env bash
# `make bench`: the micro benchmarks, then larch against nginx and h2o on
# loopback. The servers are pinned to the same cores (SERVER_CORES) and
# loaded by wrk on the others (LOAD_CORES); nginx and h2o serve, as static
# files, the very bytes larch answered. Each scenario runs against one
# server after the other, in ROUNDS rounds that alternate the order.
# Figures are ratios larch / nginx and larch / h2o, since absolute figures
# drift between runs and machines. The report, with a chart of the ratios,
# is also written to $BUILD_DIR/report.md and $BUILD_DIR/bench.svg.
#
#   QUICK=1        short smoke run (2 s per run, one round, fewer connections)
#   DURATION=10    seconds per wrk run          ROUNDS=2    rounds
#   SERVER_CORES=0-3  LOAD_CORES=<the rest>     BUILD_DIR=build-bench
#   LARCH_PORT=18080  NGINX_PORT=18081  H2O_PORT=18084   KEEP=1  keep the work folder
#   SESSION_PORTS="18082 18083"  the larch instances with the memory and the cookie store
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
BENCH=$ROOT/bench

QUICK=${QUICK:-0}
if [ "$QUICK" = 1 ]; then
  DURATION=${DURATION:-2} ROUNDS=${ROUNDS:-1}
  IDLE_CONNECTIONS=${IDLE_CONNECTIONS:-2000} GROWTH_REQUESTS=${GROWTH_REQUESTS:-100000}
  MICRO_MIN_TIME=${MICRO_MIN_TIME:-0.05} MICRO_REPETITIONS=${MICRO_REPETITIONS:-1}
fi
DURATION=${DURATION:-10}
ROUNDS=${ROUNDS:-2}
IDLE_CONNECTIONS=${IDLE_CONNECTIONS:-10000}
IDLE_HOLD=${IDLE_HOLD:-5}
GROWTH_REQUESTS=${GROWTH_REQUESTS:-1000000}
MICRO_MIN_TIME=${MICRO_MIN_TIME:-0.3}
MICRO_REPETITIONS=${MICRO_REPETITIONS:-3}
BUILD_DIR=${BUILD_DIR:-build-bench}
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$ROOT/$BUILD_DIR
LARCH_PORT=${LARCH_PORT:-18080}
NGINX_PORT=${NGINX_PORT:-18081}
H2O_PORT=${H2O_PORT:-18084}
SERVER_CORES=${SERVER_CORES:-0-3}
read -r SESSION_MEMORY_PORT SESSION_COOKIE_PORT <<<"${SESSION_PORTS:-18082 18083}"

# "0-3,6" -> "0 1 2 3 6"
expand_cores() {
  local part out=()
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then out+=($(seq "${part%-*}" "${part#*-}")); else out+=("$part"); fi
  done
  echo "${out[@]}"
}
server_cpus=($(expand_cores "$SERVER_CORES"))
if [ -z "${LOAD_CORES:-}" ]; then
  load_cpus=()
  for ((cpu = 0; cpu < $(nproc); cpu++)); do
    [[ " ${server_cpus[*]} " == *" $cpu "* ]] || load_cpus+=("$cpu")
  done
  LOAD_CORES=$(IFS=,; echo "${load_cpus[*]}")
fi
load_cpus=($(expand_cores "$LOAD_CORES"))
if [ ${#load_cpus[@]} -lt 2 ]; then
  echo "bench: need at least two cores besides SERVER_CORES=$SERVER_CORES for wrk" >&2
  exit 1
fi
LOAD_THREADS=${#load_cpus[@]}

scripts/install-deps.sh nginx h2o wrk python3 iproute2

echo "== build ($BUILD_DIR, Release)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARCH_BENCH=ON >/dev/null
micro_targets=()
for source in bench/*_bench.cpp; do micro_targets+=("$(basename "$source" .cpp)"); done
extra_targets=()
[ -f bench/http_hello_server.cpp ] && extra_targets+=(http_hello_server)
if ! cmake --build "$BUILD_DIR" --target larch-site "${micro_targets[@]}" "${extra_targets[@]}" \
    -- -j"$(nproc)" \
    >"$BUILD_DIR/bench-build.log" 2>&1; then
  tail -n 40 "$BUILD_DIR/bench-build.log"
  echo "bench: the build failed (whole log: $BUILD_DIR/bench-build.log)" >&2
  exit 1
fi
SITE=$BUILD_DIR/larch-site

WORK=$(mktemp -d /tmp/larch-bench.XXXXXX)
chmod 755 "$WORK"  # nginx's workers run as another user
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------- micro
echo
echo "== micro benchmarks (pinned to core ${server_cpus[0]}; the median of $MICRO_REPETITIONS runs each)"
mkdir -p "$WORK/micro"
for target in "${micro_targets[@]}"; do
  taskset -c "${server_cpus[0]}" "$BUILD_DIR/$target" --benchmark_min_time="$MICRO_MIN_TIME" \
    --benchmark_repetitions="$MICRO_REPETITIONS" --benchmark_report_aggregates_only=true \
    --benchmark_out="$WORK/micro/$target.json" --benchmark_out_format=json 2>&1 |
    grep -E '^(BM_|Benchmark|-)' | grep -vE '_(mean|stddev|cv) ' || true
done
python3 "$BENCH/micro_report.py" "$WORK"/micro/*.json

# ---------------------------------------------------------------- servers
# The fields after the command in /proc/PID/stat; utime and stime are the
# 12th and 13th of them (the 14th and 15th of the line).
cpu_ticks() {
  local pid sum=0 stat
  for pid in "$@"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    read -ra fields <<<"${stat##*) }"
    sum=$((sum + fields[11] + fields[12]))
  done
  echo "$sum"
}
# Resident and proportional set sizes in KiB, summed over the processes.
memory_kib() {
  local pid rss=0 pss=0 value
  for pid in "$@"; do
    value=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup") && rss=$((rss + value))
    value=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup") && pss=$((pss + value))
  done
  echo "$rss $pss"
}
# "busy:total" jiffies of the given cores, from /proc/stat.
core_jiffies() {
  local cpus=" $* "
  awk -v cpus="$cpus" '$1 ~ /^cpu[0-9]+$/ && index(cpus, " " substr($1, 4) " ") {
      total = 0; for (i = 2; i <= 9; i++) total += $i
      busy += total - $5 - $6; all += total }
    END { print busy ":" all }' /proc/stat
}
# larch is one process (and so is each of its instances with sessions), and
# so is h2o; nginx is its master and the workers.
peers=(nginx h2o)
servers=(larch "${peers[@]}")
server_pids() {
  case $1 in
    larch) echo "$larch_pid" ;;
    h2o) echo "$h2o_pid" $(cat "/proc/$h2o_pid/task/$h2o_pid/children") ;;
    larch-memory) echo "$session_memory_pid" ;;
    larch-cookie) echo "$session_cookie_pid" ;;
    *) echo "$nginx_pid" $(cat "/proc/$nginx_pid/task/$nginx_pid/children") ;;
  esac
}
server_port() {
  case $1 in
    larch) echo "$LARCH_PORT" ;;
    h2o) echo "$H2O_PORT" ;;
    larch-memory) echo "$SESSION_MEMORY_PORT" ;;
    larch-cookie) echo "$SESSION_COOKIE_PORT" ;;
    *) echo "$NGINX_PORT" ;;
  esac
}

port_free() {
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$1/"; then
    echo "bench: port $1 is taken; choose another with LARCH_PORT / NGINX_PORT / H2O_PORT / SESSION_PORTS" >&2
    exit 1
  fi
}
wait_for_port() {
  local port=$1 name=$2
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "bench: $name does not answer on port $port" >&2
  exit 1
}

# Work with many idle connections needs open files: raise to the hard limit.
hard_limit=$(ulimit -Hn)
[ "$hard_limit" = unlimited ] && hard_limit=1048576
ulimit -n "$hard_limit"
if [ "$(ulimit -n)" -lt $((IDLE_CONNECTIONS + 1000)) ]; then
  IDLE_CONNECTIONS=$(($(ulimit -n) - 1000))
  echo "bench: open file limit $(ulimit -n): idle connections lowered to $IDLE_CONNECTIONS"
fi

for port in "$LARCH_PORT" "$NGINX_PORT" "$H2O_PORT" "$SESSION_MEMORY_PORT" "$SESSION_COOKIE_PORT"; do
  port_free "$port"
done
# Starts larch in a deployment folder of its own under $WORK: name port
# [more configuration lines]; sets started_pid.
start_larch() {
  mkdir -p "$WORK/$1/conf"
  cp -r views static "$WORK/$1/"
  printf 'HTTPAddr = 127.0.0.1\nHTTPPort = %s\n%s' "$2" "${3:-}" >"$WORK/$1/conf/app.conf"
  (cd "$WORK/$1" && exec taskset -c "$SERVER_CORES" "$SITE") >"$WORK/$1.log" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
  wait_for_port "$2" "$1"
}
mkdir -p "$WORK/nginx/root" "$WORK/nginx/tmp"
start_larch larch "$LARCH_PORT"
larch_pid=$started_pid

# nginx gets larch's own bytes: the page, the 404 page, the stylesheet.
fetch() {  # port file path -> prints the status
  curl -s -o "$2" -w '%{http_code}' "http://127.0.0.1:$1$3"
}
page_status=$(fetch "$LARCH_PORT" "$WORK/nginx/root/index.html" /)
notfound_status=$(fetch "$LARCH_PORT" "$WORK/nginx/root/404.html" /nothing)
mkdir -p "$WORK/nginx/root/static/css"
static_status=$(fetch "$LARCH_PORT" "$WORK/nginx/root/static/css/site.css" /static/css/site.css)
static_served=1
if [ "$static_status" != 200 ]; then
  static_served=0
  cp static/css/site.css "$WORK/nginx/root/static/css/site.css"
fi

sed -e "s|@DIR@|$WORK/nginx|g" -e "s|@PORT@|$NGINX_PORT|g" -e "s|@WORKERS@|${#server_cpus[@]}|g" \
  -e "s|@NOFILE@|$(ulimit -n)|g" -e "s|@CONNECTIONS@|$((IDLE_CONNECTIONS + 1024))|g" \
  "$BENCH/nginx.conf.in" >"$WORK/nginx/nginx.conf"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
taskset -c "$SERVER_CORES" "$NGINX" -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" -e "$WORK/nginx/error.log" &
nginx_pid=$!
pids+=("$nginx_pid")
wait_for_port "$NGINX_PORT" nginx

# h2o serves the same files as nginx.
mkdir -p "$WORK/h2o"
cp -r "$WORK/nginx/root" "$WORK/h2o/root"
sed -e "s|@DIR@|$WORK/h2o|g" -e "s|@PORT@|$H2O_PORT|g" -e "s|@WORKERS@|${#server_cpus[@]}|g" \
  -e "s|@CONNECTIONS@|$((IDLE_CONNECTIONS + 1024))|g" "$BENCH/h2o.conf.in" >"$WORK/h2o/h2o.conf"
H2O=$(command -v h2o || echo /usr/bin/h2o)
taskset -c "$SERVER_CORES" "$H2O" -c "$WORK/h2o/h2o.conf" >"$WORK/h2o/h2o.log" 2>&1 &
h2o_pid=$!
pids+=("$h2o_pid")
wait_for_port "$H2O_PORT" h2o

echo
echo "== answers (status, body bytes; nginx and h2o must give the same bytes)"
for path in / /static/css/site.css /nothing; do
  larch_answer=$(fetch "$LARCH_PORT" "$WORK/larch.body" "$path")
  line=$(printf '  %-22s larch %s %6s B' "$path" "$larch_answer" "$(stat -c %s "$WORK/larch.body")")
  for peer in "${peers[@]}"; do
    peer_answer=$(fetch "$(server_port "$peer")" "$WORK/$peer.body" "$path")
    same=identical
    if [ "$larch_answer" != "$peer_answer" ] || ! cmp -s "$WORK/larch.body" "$WORK/$peer.body"; then
      same=DIFFERENT
    fi
    line+=$(printf '   %s %s %6s B %s' "$peer" "$peer_answer" "$(stat -c %s "$WORK/$peer.body")" "$same")
    if [ "$same" = DIFFERENT ] && { [ "$path" != /static/css/site.css ] || [ "$static_served" = 1 ]; }; then
      echo "$line"
      echo "bench: $peer does not give larch's answer for $path (see $WORK/$peer/error.log)" >&2
      KEEP=1
      exit 1
    fi
  done
  echo "$line"
done
[ "$page_status" = 200 ] || echo "  note: larch answers / with status $page_status"
[ "$notfound_status" = 404 ] || echo "  note: larch answers /nothing with status $notfound_status"
if [ "$static_served" = 0 ]; then
  echo "  note: larch does not serve /static/css/site.css yet (status $static_status):"
  echo "        its static scenario measures larch's 404 page against nginx's file"
  echo "        and is left out of the ratios' mean and the targets"
fi

# ---------------------------------------------------------------- load
# wrk in the background, so that a signal ends the run at once.
# Its output goes to $WORK/wrk.out.
run_wrk() {
  run_tracked taskset -c "$LOAD_CORES" wrk "$@" >"$WORK/wrk.out"
}
# Runs a command in the background, known to stop_all until it ends.
run_tracked() {
  local pid status=0
  "$@" &
  pid=$!
  pids+=("$pid")
  wait "$pid" || status=$?
  forget "$pid"
  return "$status"
}
forget() {
  local kept=() pid
  for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  pids=("${kept[@]}")
}

echo
echo "== warm-up"
for server in "${servers[@]}"; do
  run_wrk -t"$LOAD_THREADS" -c64 -d1s "http://127.0.0.1:$(server_port $server)/" >/dev/null
done

growth_paths=(/ /static/css/site.css /nothing)
echo
echo "== memory after requests (${growth_paths[*]} in turn, 64 connections)"
memory=$WORK/memory.tsv
: >"$memory"
# Prints the answers of one wrk run: server, seconds, answers per thread (0: no limit).
growth_run() {
  run_wrk -t"$LOAD_THREADS" -c64 -d"$2"s -s "$BENCH/wrk_paths.lua" \
    "http://127.0.0.1:$(server_port "$1")" -- "$3" "${growth_paths[@]}"
  local line
  line=$(grep '^RESULT' "$WORK/wrk.out") || { echo "bench: wrk failed against $1" >&2; exit 1; }
  line=${line#*requests=}
  echo "${line%% *}"
}
for server in "${servers[@]}"; do
  done_requests=$(growth_run "$server" 2 $((10000 / LOAD_THREADS)))
  small_requests=$done_requests
  read -r rss_small pss_small <<<"$(memory_kib $(server_pids $server))"
  for ((chunk = 0; chunk < 120 && done_requests < GROWTH_REQUESTS; chunk++)); do
    done_requests=$((done_requests + $(growth_run "$server" 1 0)))
  done
  read -r rss_large pss_large <<<"$(memory_kib $(server_pids $server))"
  printf '%s\tgrowth\t%s\t%s\t%s\t%s\n' "$server" "$rss_small" "$pss_small" "$rss_large" "$pss_large" >>"$memory"
  printf '  %-5s  after %7d: RSS %6d KiB (PSS %6d)   after %7d: RSS %6d KiB (PSS %6d)\n' "$server" \
    "$small_requests" "$rss_small" "$pss_small" "$done_requests" "$rss_large" "$pss_large"
done

echo
echo "== memory with $IDLE_CONNECTIONS idle keep-alive connections (held ${IDLE_HOLD} s), and once they closed"
# The client holds its connections until its standard input closes.
for server in "${servers[@]}"; do
  read -r rss_before pss_before <<<"$(memory_kib $(server_pids $server))"
  client_out=$WORK/idle-$server.out
  rm -f "$WORK/hold"
  mkfifo "$WORK/hold"
  taskset -c "$LOAD_CORES" python3 "$BENCH/idle_connections.py" "$(server_port $server)" \
    "$IDLE_CONNECTIONS" <"$WORK/hold" >"$client_out" &
  client_pid=$!
  pids+=("$client_pid")
  exec 3>"$WORK/hold"
  while kill -0 "$client_pid" 2>/dev/null && ! grep -q 'idle' "$client_out"; do sleep 0.1; done
  sleep 1
  read -r rss_idle pss_idle <<<"$(memory_kib $(server_pids $server))"
  sleep "$((IDLE_HOLD - 1))"
  exec 3>&-
  client_status=0
  wait "$client_pid" || client_status=$?
  forget "$client_pid"
  held=$(awk '/still open/ {print $1}' "$client_out")
  if [ "$client_status" != 0 ] || [ "${held:-0}" != "$IDLE_CONNECTIONS" ]; then
    echo "  $server: the idle client failed or lost connections (open at the end: ${held:-?})"
  fi
  # The server has seen every close once no connection to its port is left.
  for _ in $(seq 50); do
    [ "$(ss -tanH state established "( sport = :$(server_port $server) )" | wc -l)" = 0 ] && break
    sleep 0.1
  done
  sleep 1
  read -r rss_closed pss_closed <<<"$(memory_kib $(server_pids $server))"
  printf '%s\tidle\t%s\t%s\t%s\t%s\t%s\t%s\n' "$server" "$rss_before" "$pss_before" "$rss_idle" \
    "$pss_idle" "$rss_closed" "$pss_closed" >>"$memory"
  printf '  %-5s  before: RSS %6d KiB (PSS %6d)   with them: RSS %6d KiB (PSS %6d)   %.0f bytes per connection   closed: RSS %6d KiB (PSS %6d)\n' \
    "$server" "$rss_before" "$pss_before" "$rss_idle" "$pss_idle" \
    "$(awk "BEGIN { print ($rss_idle - $rss_before) * 1024 / $IDLE_CONNECTIONS }")" \
    "$rss_closed" "$pss_closed"
done

echo
echo "== load: $DURATION s per run, $ROUNDS rounds, servers on cores $SERVER_CORES, wrk -t$LOAD_THREADS on $LOAD_CORES"
results=$WORK/results.tsv
: >"$results"
hz=$(getconf CLK_TCK)
# The wrk script and its arguments may follow; the default only reports.
measure() {  # round server scenario path connections mode [script [arguments...]]
  local server=$2 path=$4 connections=$5 mode=$6 script=${7:-wrk_report.lua}
  local script_args=("${@:8}")
  local headers=() threads=$LOAD_THREADS pids_now
  [ "$mode" = close ] && headers=(-H "Connection: close")
  [ "$threads" -gt "$connections" ] && threads=$connections
  pids_now=$(server_pids "$server")
  local ticks_before server_before load_before
  ticks_before=$(cpu_ticks $pids_now)
  server_before=$(core_jiffies "${server_cpus[@]}")
  load_before=$(core_jiffies "${load_cpus[@]}")
  run_wrk -t"$threads" -c"$connections" -d"${DURATION}s" --timeout 5s -s "$BENCH/$script" \
    "${headers[@]}" "http://127.0.0.1:$(server_port "$server")$path" \
    ${script_args[@]+-- "${script_args[@]}"}
  local line
  line=$(grep '^RESULT' "$WORK/wrk.out") || { echo "bench: wrk failed against $server" >&2; exit 1; }
  local ticks_after server_after load_after
  ticks_after=$(cpu_ticks $pids_now)
  server_after=$(core_jiffies "${server_cpus[@]}")
  load_after=$(core_jiffies "${load_cpus[@]}")
  # Which side of the closed connections waits in TIME_WAIT: the side that
  # closed first. On the client's side they make each connect() search longer.
  local port tw_client tw_server
  port=$(server_port "$server")
  tw_client=$(ss -tanH state time-wait "( dport = :$port )" | wc -l)
  tw_server=$(ss -tanH state time-wait "( sport = :$port )" | wc -l)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s ticks=%s hz=%s server_cores=%s,%s load_cores=%s,%s threads=%s static_served=%s tw_client=%s tw_server=%s\n' \
    "$1" "$server" "$3" "$path" "$connections" "$mode" "${line#RESULT }" \
    "$((ticks_after - ticks_before))" "$hz" "$server_before" "$server_after" \
    "$load_before" "$load_after" "$threads" "$static_served" "$tw_client" "$tw_server" >>"$results"
  tail -n1 "$results" | python3 "$BENCH/load_report.py" --line
}
scenarios=(
  "page / 64 keep-alive" "page / 256 keep-alive" "page / 64 close"
  "static /static/css/site.css 64 keep-alive" "static /static/css/site.css 256 keep-alive"
  "static /static/css/site.css 64 close"
  "404 /nothing 64 keep-alive" "404 /nothing 256 keep-alive" "404 /nothing 64 close"
)
for ((round = 1; round <= ROUNDS; round++)); do
  order=(larch nginx h2o)
  [ $((round % 2)) = 0 ] && order=(h2o nginx larch)
  for scenario in "${scenarios[@]}"; do
    read -r name path connections mode <<<"$scenario"
    for server in "${order[@]}"; do measure "$round" "$server" "$name" "$path" "$connections" "$mode"; done
  done
done

for server in "${servers[@]}"; do
  kill -0 "$(server_pids $server | cut -d' ' -f1)" 2>/dev/null || echo "bench: $server died during the run" >&2
done

# ---------------------------------------------------------------- sessions
# GET "/" of larch without sessions against larch with the memory store and
# with the cookie store. Returning clients are the realistic case: 256
# sessions are started first and every request then sends one of their
# cookies, as browsers do; clients that send no cookie start a new session
# on every request (a load generator's or a crawler's way).
echo
echo "== sessions: GET / with 256 keep-alive connections, larch with and without sessions"
start_larch larch-memory "$SESSION_MEMORY_PORT" $'SessionOn = true\nSessionProvider = memory\n'
session_memory_pid=$started_pid
session_key=$(head -c 32 /dev/urandom | base64 | tr -d '\n')
start_larch larch-cookie "$SESSION_COOKIE_PORT" "$(printf 'SessionOn = true\nSessionProvider = cookie\nSessionProviderConfig = {"securityKey": "%s"}\n' "$session_key")"
session_cookie_pid=$started_pid
for server in larch-memory larch-cookie; do
  for ((i = 0; i < 256; i++)); do
    curl -s -D - -o /dev/null "http://127.0.0.1:$(server_port $server)/" |
      sed -n 's/^Set-Cookie: \([^;]*\).*/\1/p'
  done >"$WORK/$server.cookies"
  [ "$(wc -l <"$WORK/$server.cookies")" = 256 ] || { echo "bench: $server gave no session cookies" >&2; exit 1; }
done
all_results=$results
results=$WORK/sessions.tsv
: >"$results"
for ((round = 1; round <= ROUNDS; round++)); do
  measure "$round" larch none / 256 keep-alive
  for server in larch-memory larch-cookie; do
    measure "$round" "$server" "returning" / 256 keep-alive wrk_cookies.lua "$WORK/$server.cookies"
    measure "$round" "$server" "new" / 256 keep-alive
  done
done
results=$all_results
for server in larch-memory larch-cookie; do
  kill -0 "$(server_pids $server)" 2>/dev/null || echo "bench: $server died during the run" >&2
  kill "$(server_pids $server)"
done

# Runs one of the load scripts with this run's cores, rounds and duration;
# its output indented.
run_load_script() {  # title, script
  echo
  echo "== $1 (bench/$2)"
  SERVER_CORES=$SERVER_CORES CLIENT_CORES=$LOAD_CORES WRK_THREADS=$LOAD_THREADS ROUNDS=$ROUNDS \
    IDLE_CONNECTIONS=$IDLE_CONNECTIONS run_tracked "bench/$2" "$BUILD_DIR" "$DURATION" \
    >"$WORK/$2.out" 2>&1 || echo "  bench/$2 failed:"
  sed 's/^/  /' "$WORK/$2.out"
}
if [ -x "$BUILD_DIR/http_hello_server" ]; then
  run_load_script "the HTTP layer alone against nginx and h2o" http_load.sh
fi
run_load_script "GET / with the admin server's statistics on and off" admin_load.sh
run_load_script "nginx in front of larch: FastCGI against the HTTP proxy" fastcgi_load.sh

echo
run_kind="make bench"
[ "$QUICK" = 1 ] && run_kind="QUICK=1 smoke run"
IDLE_CONNECTIONS=$IDLE_CONNECTIONS python3 "$BENCH/load_report.py" "$results" "$memory" \
  "$WORK/sessions.tsv" --markdown "$BUILD_DIR/report.md" --svg "$BUILD_DIR/bench.svg" \
  --title "Throughput, larch / peer ($run_kind, $(date -u +%Y-%m-%d), $DURATION s x $ROUNDS rounds)"
echo
echo "report: $BUILD_DIR/report.md, chart: $BUILD_DIR/bench.svg"
