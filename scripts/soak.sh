#!/usr/bin/env bash
# One soak run against the program of one build tree: a fresh deployment
# folder on a loopback port, the traffic generator for the given seconds,
# then a normal end of the program (SIGTERM in graceful mode), after which a
# sanitizer build's leak report is read. Exit status 0 when the run passed.
#
#   scripts/soak.sh BUILD_DIR [SECONDS]     (SECONDS default: SOAK_SECONDS, else 120)
set -euo pipefail

build=$(cd "${1:?usage: scripts/soak.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-${SOAK_SECONDS:-120}}
root=$(cd "$(dirname "$0")/.." && pwd)
site="$build/larch-site"
traffic="$build/soak_traffic"
for program in "$site" "$traffic"; do
  [ -x "$program" ] || { echo "soak: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/larch-soak-XXXXXX")
pid=""
trap 'stop_site; rm -rf "$work"' EXIT
. "$root/scripts/lib/site.sh"

sanitized=no
grep -q '^LARCH_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=yes
judge_memory=--judge-memory
[ "$sanitized" = yes ] && judge_memory=""

max_memory=65536
new_site "MaxMemory = $max_memory\nGraceful = true\n"
mkdir -p "$work/uploads"
echo "soak: $site for ${seconds}s on 127.0.0.1:$port"
# Uploads beyond MaxMemory go to files in TMPDIR, which must be empty again
# at the end.
start_site "" TMPDIR="$work/uploads" ASAN_OPTIONS=detect_leaks=1

status=0
"$traffic" --port "$port" --pid "$pid" --static-dir "$dir/static" \
  --tmp-dir "$work/uploads" --max-memory "$max_memory" --seconds "$seconds" $judge_memory ||
  status=1

# The normal end: graceful mode drains and exits, which lets the leak
# checker run.
kill -TERM "$pid" 2>/dev/null || true
ended=no
for _ in $(seq 700); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
  sleep 0.1
done
exit_status=0
if [ "$ended" = yes ]; then wait "$pid" || exit_status=$?; fi
pid_was=$pid
pid=""
if [ "$ended" = no ]; then
  kill -KILL "$pid_was" 2>/dev/null || true
  echo "FAILED: the program did not end within 70 s of SIGTERM"
  status=1
fi
echo "program exit status after SIGTERM: $exit_status"

if [ "$sanitized" = yes ]; then
  leaked=$(sed -n 's/^SUMMARY: AddressSanitizer: \([0-9]*\) byte(s) leaked.*/\1/p' "$dir/stderr.txt" | head -1)
  if grep -q "ERROR: AddressSanitizer\|runtime error:" "$dir/stderr.txt"; then
    echo "FAILED: the sanitizers reported errors:"
    grep -A30 "ERROR: AddressSanitizer\|runtime error:" "$dir/stderr.txt" | head -60
    status=1
  fi
  if [ -n "$leaked" ]; then
    echo "leak report: $leaked bytes leaked"
    grep -A20 "ERROR: LeakSanitizer" "$dir/stderr.txt" | head -40
    status=1
  elif [ "$exit_status" -ne 0 ]; then
    echo "FAILED: leak report: none, since the program did not end normally (exit status $exit_status)"
    status=1
  else
    echo "leak report: 0 bytes leaked"
  fi
fi
if grep -q "panic serving" "$dir/stdout.txt"; then
  echo "FAILED: a request escaped the request road:"
  grep -A5 "panic serving" "$dir/stdout.txt" | head -20
  status=1
fi
if [ "$status" -ne 0 ]; then
  # The folder goes with the run: what the program said of its own end stays.
  echo "the program's reports at levels M, A and C, and the end of its standard error:"
  grep -a "\[M\]\|\[A\]\|\[C\]" "$dir/stdout.txt" | head -20 || true
  tail -20 "$dir/stderr.txt"
  echo "soak: failed"
else
  echo "soak: passed"
fi
exit "$status"
