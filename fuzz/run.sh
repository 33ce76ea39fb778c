#!/usr/bin/env bash
# Runs every fuzzer for a fixed time with a fixed seed on a copy of the seed
# corpus. Fails on any crash, leak, sanitizer report or time-out; the input
# that did it is kept and printed, to be added to fuzz/corpus.
#   fuzz/run.sh [SECONDS]      (build first: cmake --preset fuzz && cmake --build --preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
status=0
for fuzzer in model_reader_fuzzer check_fuzzer; do
  work=$(mktemp -d)
  cp fuzz/corpus/* "$work/"
  mkdir "$work/found"
  echo "fuzzing $fuzzer for ${seconds}s"
  if ! "build/fuzz/bin/$fuzzer" -max_total_time="$seconds" -seed=1 -timeout=2 \
      -rss_limit_mb=2048 -max_len=4096 -detect_leaks=1 -print_final_stats=1 \
      -artifact_prefix="$work/found/" "$work" >"$work/log" 2>&1; then
    tail -n 40 "$work/log"
    for input in "$work"/found/*; do
      echo "failing input: $input"
      od -A d -t x1 "$input" | head -n 20
    done
    status=1
  else
    grep -E '^(Done|stat::number_of_executed_units)' "$work/log" || true
    rm -rf "$work"
  fi
done
exit $status
