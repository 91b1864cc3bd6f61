# Shared by the scripts that run the real program on loopback (soak.sh,
# connection-checks.sh): a deployment folder of its own on a free port,
# the program started there and ended by its pid. Expects $root (the
# repository), $site (the program) and $work (a folder that the caller
# removes); sets $dir, $port and $pid.

# new_site "conf lines": a folder with the views, the static files and
# conf/app.conf listening on 127.0.0.1 at a free port, then the lines.
new_site() {
  dir=$(mktemp -d "$work/site-XXXXXX")
  mkdir -p "$dir/conf"
  cp -r "$root/views" "$root/static" "$dir/"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'HTTPAddr = 127.0.0.1\nHTTPPort = %s\n%b' "$port" "$1" >"$dir/conf/app.conf"
}

# start_site [open-files limit] [NAME=value ...]: the program in $dir with
# that soft limit (default: the hard one) and environment, its output in
# $dir/stdout.txt and $dir/stderr.txt; returns once it is about to listen.
start_site() {
  local limit=${1:-$(ulimit -Hn)}
  shift || true
  (
    cd "$dir"
    ulimit -Sn "$limit"
    exec env "$@" "$site" >"$dir/stdout.txt" 2>"$dir/stderr.txt"
  ) &
  pid=$!
  for _ in $(seq 100); do
    grep -q "http server Running on" "$dir/stdout.txt" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
}

stop_site() {
  [ -n "$pid" ] || return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
