#!/usr/bin/env bash
# Long fuzzing: every fuzz target of a build tree for the given seconds, at
# most FUZZ_JOBS (3) at a time, each starting from its kept corpus in
# fuzz/corpus/. What a run adds is merged back into that corpus, minimised
# (only inputs that add coverage are kept, and every "regression-*" input).
# A crash, leak or time-out is kept under fuzz/crashes/ and fails the run:
# fix it, then move the input into the target's corpus as
# regression-<what broke>.
#
#   scripts/fuzz-long.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${2:-600}
jobs=${FUZZ_JOBS:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/larch-fuzz-long-XXXXXX")
trap 'rm -rf "$logs"' EXIT

# One target: fuzz into a fresh folder (libFuzzer writes what it finds into
# the first folder it is given), then merge both into the kept corpus.
fuzz_one() {
  local target=$1
  local name
  name=$(basename "$target")
  local corpus="$root/fuzz/corpus/${name%_fuzz}"
  local found="$logs/$name.found"
  local crashes="$root/fuzz/crashes/$name"
  mkdir -p "$corpus" "$found" "$crashes"
  local before
  before=$(find "$corpus" -type f | wc -l)
  local status=0
  "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$found" "$corpus" \
    >"$logs/$name.log" 2>&1 || status=$?
  # Regression inputs stay by name, whatever coverage they add: they seed the
  # merge's output, so it adds only what covers more than they do.
  local merged="$logs/$name.merged"
  mkdir -p "$merged"
  find "$corpus" -type f -name 'regression-*' -exec cp -t "$merged" {} +
  local rest="$logs/$name.rest"
  mkdir -p "$rest"
  find "$corpus" -type f ! -name 'regression-*' -exec cp -t "$rest" {} +
  # A merge that fails part-way leaves the kept corpus as it was.
  if "$target" -merge=1 -max_len=8192 -timeout=10 -rss_limit_mb=2048 "$merged" "$rest" "$found" \
    >>"$logs/$name.log" 2>&1; then
    find "$corpus" -type f ! -name 'regression-*' -delete
    find "$merged" -type f ! -name 'regression-*' -exec cp -t "$corpus" {} +
  fi
  local after runs
  after=$(find "$corpus" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | head -1)
  rmdir "$crashes" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "$name: FAILED after ${runs:-?} runs; the input is in fuzz/crashes/$name/:"
    grep -m1 -A25 "ERROR: \|==ERROR\|deadly signal\|Timeout" "$logs/$name.log" || tail -30 "$logs/$name.log"
    return 1
  fi
  echo "$name: ${runs:-?} runs in ${seconds}s, corpus $before -> $after inputs"
}

failed=0
running=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] && echo "fuzz-long: passed" || echo "fuzz-long: failed"
exit "$failed"
