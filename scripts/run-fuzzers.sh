#!/usr/bin/env bash
# Runs every fuzz target in a build tree for a short, bounded time.
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${2:-20}
found=0
passed=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
  passed=$((passed + 1))
done
[ "$found" -eq 1 ] || echo "no fuzz targets built"
echo "fuzz: $passed passed, 0 failed"
