#!/usr/bin/env bash
# Runs every fuzzer for a fixed time with a fixed seed on a copy of its seed
# corpus, two at a time (FUZZ_AT_ONCE=N for another number). Fails on any
# crash, leak, sanitizer report or time-out; the input that did it is kept
# and printed, to be added to the fuzzer's corpus.
#   fuzz/run.sh [SECONDS]      (build first: cmake --preset fuzz && cmake --build --preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
at_once=${FUZZ_AT_ONCE:-2}
# Each fuzzer with its seed corpus.
fuzzers=(model_reader_fuzzer:fuzz/corpus check_fuzzer:fuzz/corpus
         list_reader_fuzzer:fuzz/list-corpus)

# Fuzzes one target; what it says goes to the file $3, its status is its own.
fuzz_one() {
  local fuzzer=$1 corpus=$2 said=$3 work
  work=$(mktemp -d)
  cp "$corpus"/* "$work/"
  mkdir "$work/found"
  {
    echo "fuzzing $fuzzer for ${seconds}s"
    if ! "build/fuzz/bin/$fuzzer" -max_total_time="$seconds" -seed=1 -timeout=2 \
        -rss_limit_mb=2048 -max_len=4096 -detect_leaks=1 -print_final_stats=1 \
        -artifact_prefix="$work/found/" "$work" >"$work/log" 2>&1; then
      tail -n 40 "$work/log"
      for input in "$work"/found/*; do
        echo "failing input: $input"
        od -A d -t x1 "$input" | head -n 20
      done
      return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units)' "$work/log" || true
    rm -rf "$work"
  } >"$said"
}

said=$(mktemp -d)
trap 'rm -rf "$said"' EXIT
status=0
for ((first = 0; first < ${#fuzzers[@]}; first += at_once)); do
  pids=()
  for ((i = first; i < first + at_once && i < ${#fuzzers[@]}; ++i)); do
    fuzz_one "${fuzzers[i]%%:*}" "${fuzzers[i]#*:}" "$said/$i" &
    pids+=($!)
  done
  for ((i = first; i < first + at_once && i < ${#fuzzers[@]}; ++i)); do
    wait "${pids[i - first]}" || status=1
    cat "$said/$i"
  done
done
exit $status
