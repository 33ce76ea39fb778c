#!/usr/bin/env bash
# Times depcheck against the I/O floor on generated trees and prints how it
# fares against its goals. Not a test: it only prints PASS or FAIL per goal.
#   bench/run.sh
# Environment:
#   DEPCHECK_BENCH_BUILD  build directory (default: depcheck-bench-build in $TMPDIR or /tmp)
#   DEPCHECK_BENCH_RUNS   timed runs of each program per tree (default 5)
#   DEPCHECK_BENCH_LIST=1 also runs the name-list benchmark at the end
#
# Trees (written into a temporary directory, removed at the end):
#   wide x1     root -> 100 groups -> 10,000 models -> 100,000 texture names
#   wide x2     the same with every count doubled
#   chain 3000  3,000 models, each naming the next: 3,000 passes
#   chain 6000  the same, twice as long
# For each tree the tool (`depcheck root.vxm`, run from the tree's directory)
# and the floor (depcheck_io_floor: every existing file opened once by its
# exact name, models read whole) run alternately after one warm-up run each.
# The page cache is not dropped: all timings are warm-cache.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DEPCHECK_BENCH_BUILD:-${TMPDIR:-/tmp}/depcheck-bench-build}
runs=${DEPCHECK_BENCH_RUNS:-5}

"$repo/scripts/install-deps" bench
echo "building the release tool and the bench programs in $build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDEPCHECK_BUILD_BENCHMARKS=ON \
  -DDEPCHECK_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
targets=(depcheck depcheck_make_bench_tree depcheck_io_floor)
[ "${DEPCHECK_BENCH_LIST:-0}" = 1 ] && targets+=(depcheck_list_benchmark)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/depcheck-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Microseconds since the epoch.
now() {
  local t=$EPOCHREALTIME
  echo "${t//[!0-9]/}"
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# verdict CONDITION-AWK-EXPRESSION MESSAGE
verdict() {
  if awk "BEGIN { exit !($1) }"; then echo "PASS  $2"; else echo "FAIL  $2"; fi
}

declare -A tool_us floor_us
sane=yes

# bench NAME SHAPE AMOUNT
bench() {
  local name=$1 dir=$work/$1
  local facts
  facts=$("$bin/depcheck_make_bench_tree" "$dir" "$2" "$3")
  local lines missing names_read files
  lines=$(awk -F': ' '$1 == "report lines" { print $2 }' <<<"$facts")
  missing=$(awk -F': ' '$1 == "missing" { print $2 }' <<<"$facts")
  names_read=$(awk -F': ' '$1 == "names read" { print $2 }' <<<"$facts")
  files=$(awk -F': ' '$1 == "files" { print $2 }' <<<"$facts")

  local tool_times=() floor_times=() start i
  cd "$dir"
  "$bin/depcheck" root.vxm
  "$bin/depcheck_io_floor" manifest.txt >/dev/null
  for ((i = 0; i < runs; ++i)); do
    start=$(now)
    "$bin/depcheck" root.vxm
    tool_times+=("$(($(now) - start))")
    start=$(now)
    "$bin/depcheck_io_floor" manifest.txt >/dev/null
    floor_times+=("$(($(now) - start))")
  done

  local got_lines got_missing
  got_lines=$(wc -l <root.wob)
  got_missing=$(grep -c "DOES NOT EXIST!$" root.wob || true)
  if [ "$got_lines" = "$lines" ] && [ "$got_missing" = "$missing" ]; then
    echo "sanity $name: report has $got_lines lines, $got_missing missing, as expected"
  else
    echo "sanity $name: report has $got_lines lines, $got_missing missing;" \
      "expected $lines and $missing: WRONG"
    sane=no
  fi
  if [ "$name" = wide1 ]; then
    /usr/bin/time -f %M -o "$work/peak" "$bin/depcheck" root.vxm
    peak_kib=$(cat "$work/peak")
  fi
  cd "$repo"

  tool_us[$name]=$(median "${tool_times[@]}")
  floor_us[$name]=$(median "${floor_times[@]}")
  printf '%-7s %7s names read %7s report lines %7s files on disk  tool %7.1f ms  floor %7.1f ms  tool/floor %s\n' \
    "$name" "$names_read" "$lines" "$files" \
    "$(awk -v u="${tool_us[$name]}" 'BEGIN { print u / 1000 }')" \
    "$(awk -v u="${floor_us[$name]}" 'BEGIN { print u / 1000 }')" \
    "$(ratio "${tool_us[$name]}" "${floor_us[$name]}")"
  rm -rf "$dir"
}

echo "timing $runs runs of each program per tree after a warm-up run (warm cache; median wall time)"
bench wide1 wide 1
bench wide2 wide 2
bench chain3k chain 3000
bench chain6k chain 6000

wide_floor=$(ratio "${tool_us[wide1]}" "${floor_us[wide1]}")
wide2_floor=$(ratio "${tool_us[wide2]}" "${floor_us[wide2]}")
wide_growth=$(ratio "${tool_us[wide2]}" "${tool_us[wide1]}")
chain_growth=$(ratio "${tool_us[chain6k]}" "${tool_us[chain3k]}")
wide_floor_growth=$(ratio "${floor_us[wide2]}" "${floor_us[wide1]}")
chain_floor_growth=$(ratio "${floor_us[chain6k]}" "${floor_us[chain3k]}")
peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')

echo
echo "growth wide x1 -> x2:        tool $wide_growth  (floor $wide_floor_growth)"
echo "growth chain 3000 -> 6000:   tool $chain_growth  (floor $chain_floor_growth)"
echo "peak memory on wide x1:      $peak_kib KiB ($peak_mib MiB)"
echo
verdict "$wide_floor <= 1.3" "tool <= 1.3 x floor on wide x1: $wide_floor"
verdict "$wide2_floor <= 1.3" "tool <= 1.3 x floor on wide x2: $wide2_floor"
verdict "$wide_growth <= 2.2" "doubling the wide tree at most doubles the time (<= 2.2): $wide_growth"
verdict "$chain_growth <= 2.2" "doubling the chain at most doubles the time (<= 2.2): $chain_growth"
# The file system itself does not always scale linearly on a busy machine;
# this tells the tool's own growth from the system's.
verdict "$wide_growth <= 1.1 * $wide_floor_growth" \
  "wide: tool growth within 10% of the floor's growth: $wide_growth vs $wide_floor_growth"
verdict "$chain_growth <= 1.1 * $chain_floor_growth" \
  "chain: tool growth within 10% of the floor's growth: $chain_growth vs $chain_floor_growth"
verdict "$peak_kib <= 65536" "peak memory <= 64 MiB on wide x1: $peak_mib MiB"
[ "$sane" = yes ] && echo "PASS  every report had the expected lines" ||
  echo "FAIL  some report did not have the expected lines"

if [ "${DEPCHECK_BENCH_LIST:-0}" = 1 ]; then
  echo
  "$bin/depcheck_list_benchmark"
fi
[ "$sane" = yes ]
