#!/usr/bin/env bash
# Times depcheck against the I/O floor on generated trees and prints how it
# fares against its goals. Not a test: it prints PASS or FAIL per goal, and
# exits 1 only when a report was not what the tree calls for.
#   bench/run.sh
# Environment:
#   DEPCHECK_BENCH_ONLY    sections to run, comma-separated (default: all, in
#                          the order below); limit:PART for one part of limit
#   DEPCHECK_BENCH_BUILD   build directory (default: build/bench in the repository)
#   DEPCHECK_BENCH_RUNS    timed runs of each program per tree (default 5)
#   DEPCHECK_BENCH_TIMEOUT seconds one run may take before it is stopped and
#                          counts as failed (default 120)
#   DEPCHECK_BENCH_LIST=1  also runs the name-list benchmark at the end
#
# Sections, with the time each took on a 15-core virtual machine (ext4)
# with the tool of 2026-12-21 (much of it goes into writing the trees):
#   wide     (~25 s)  root -> 100 groups -> 10,000 models -> 100,000 texture
#                     names (x1), and every count doubled (x2): tool against
#                     floor, growth, peak memory (also against -j 1)
#   chain     (~5 s)  3,000 and 6,000 models, each naming the next: one pass
#                     per model
#   offsets  (~35 s)  100,000 texture names in 100,000 string tables, all at
#                     string offset 0, each table followed by the record that
#                     names it (shared-offsets), or all tables before all
#                     records (shared-offsets-late), against the same names
#                     in one table (one-table)
#   deep     (~35 s)  chains of 50,000 and 100,000 models with
#                     `--format tree -o FILE`: linear growth, peak memory
#   json     (~60 s)  one model naming 1,000,000 textures of one folder:
#                     peak memory of `--format json -o FILE` against the text
#                     report
#   counted  (~10 s)  one model of 1 GiB of primitive records with long
#                     counted tails: the tool against the floor's read of it
#   latency  (~30 s)  wide x1 with bench/latency_shim.c making every open,
#                     stat, access and directory listing wait 200 us, on tool
#                     and floor alike; with a tool that has --jobs, also -j 1
#                     against the default under the shim, and wide x4
#                     (440,800 names) warm-cache against the floor
#   audit             `roots 1000`: 1,000 root models sharing 200 sub-models
#                     and 4,000 textures, plus unreferenced files: `--audit`
#                     (with and without hints) against the floor plus one
#                     listing of every folder; the multi-model run of every
#                     root against 1,000 separate runs, and with its reports
#                     in one file against the floor; peak memory at 1,000
#                     and 4,000 roots; --affected-by a change that reaches
#                     every root, and --entry naming the same roots,
#                     against the audit
#   pack              wide x1 packed with `--pack DIR` into a new folder of
#                     the same file system, against `cp -r` of the tree
#                     (warm cache), and the pack's peak memory against the
#                     check's
#   hints    (~15 s)  planted 100000 (100,000 texture names, a tenth missing,
#                     each missing one with a planted near-miss: converted,
#                     moved or misspelt) with `--format tree`, which looks
#                     for what each missing name probably meant, against the
#                     same with --no-hints; the hints checked against what
#                     was planted. The same on wide x1, whose numbered names
#                     are no hints of one another: some 30 names a digit
#                     away from each missing texture, looked at in vain
#                     (figures only)
#   limit   (~160 s)  the check at the limit of its design, against the floor
#                     of a check that lists every folder once and reads every
#                     model (depcheck_list_floor, bench/list_floor.cpp), on N
#                     threads (N: the tool's default job count, the machine's
#                     hardware threads, at most 16) and on one; each goal is a
#                     ratio taken round by round, printed as the median with
#                     the range of the rounds. Its parts, each selectable as
#                     limit:PART (limit alone runs them all):
#                     flat     flat 440000 (one folder): the default against
#                              the floor on N threads, -j 1 against it on one,
#                              -j 1's peak memory a name read
#                     cold     the same default and floor, the page cache
#                              dropped before each run (needs root; SKIP
#                              otherwise)
#                     reports  the json and html reports against the text
#                              report (time; peak memory as a figure)
#                     chain    chain 200000: the default against the I/O
#                              floor on one thread (one open a name)
#                     latency  flat 100000 at 1000 us a metadata call: the
#                              I/O floor on N threads against the default
#                     audit    flat 100000: --audit against the check of
#                              root.vxm
#                     pack     big-texture 400: --pack against openssl dgst
#                              -sha256 plus cp -a of the texture; flat 100000:
#                              --pack's kernel CPU time against that of cp -a
#                              of the tree's folder (3 rounds)
# The whole run took about 3 minutes before section limit; a tool whose runs
# all succeed, and that has --jobs, makes deep and latency a minute longer
# together.
#
# The floor (depcheck_io_floor) opens every existing file once by its exact
# name and reads every model whole: the work no implementation can avoid.
# Programs run alternately, a warm-up round and then the timed rounds; when
# the warm-up round takes over 5 s, it is the one timed round (a program that
# slow is far from any goal). The page cache is not dropped: all timings are
# warm-cache, but for limit:cold. Each run is limited to 4 GiB of data (ulimit -d: memory it
# writes to, not address space it reserves, so threads' malloc arenas do not
# count) and 4 GiB of output file, so that a report that grows without bound
# fails the run instead of filling the machine.
# The timed functions are called by name, through measure.
# shellcheck disable=SC2317
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DEPCHECK_BENCH_BUILD:-$repo/build/bench}
runs=${DEPCHECK_BENCH_RUNS:-5}
timeout_s=${DEPCHECK_BENCH_TIMEOUT:-120}
all_sections=wide,chain,offsets,deep,json,counted,latency,audit,pack,hints,limit
# The parts of section limit, each selectable as limit:PART.
limit_parts=flat,cold,reports,chain,latency,audit,pack
only=${DEPCHECK_BENCH_ONLY:-$all_sections}
slow_us=5000000
limit_kib=$((4 * 1024 * 1024))
latency_us=200

declare -A wanted=() limit_wanted=()
for section in ${only//,/ }; do
  case "$section" in
    limit:*) pattern=",$limit_parts," known=${section#limit:} ;;
    *) pattern=",$all_sections," known=$section ;;
  esac
  case "$pattern" in
    *",$known,"*) ;;
    *)
      echo "run.sh: unknown section '$section' (sections: $all_sections;" \
        "parts of limit: limit:${limit_parts//,/, limit:})" >&2
      exit 2
      ;;
  esac
  case "$section" in
    limit:*) wanted[limit]=1 limit_wanted[$known]=1 ;;
    limit) wanted[limit]=1 limit_all=1 ;;
    *) wanted[$section]=1 ;;
  esac
done
# limit alone runs every part of it.
if [ -n "${limit_all:-}" ] || [ ${#limit_wanted[@]} -eq 0 ]; then
  for part in ${limit_parts//,/ }; do limit_wanted[$part]=1; done
fi

"$repo/scripts/install-deps" bench
echo "building the release tool and the bench programs in $build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDEPCHECK_BUILD_BENCHMARKS=ON \
  -DDEPCHECK_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
targets=(depcheck depcheck_make_bench_tree depcheck_io_floor depcheck_latency_shim
  depcheck_list_floor)
[ "${DEPCHECK_BENCH_LIST:-0}" = 1 ] && targets+=(depcheck_list_benchmark)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }
bin=$build/bin
shim=$build/lib/libdepcheck_latency_shim.so

work=$(mktemp -d "${TMPDIR:-/tmp}/depcheck-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Microseconds since the epoch.
now() {
  local t=$EPOCHREALTIME
  echo "${t//[!0-9]/}"
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# took FUNCTION: its median time in ms, marked when a run of it failed.
took() {
  printf '%s ms' "$(ms "${us[$1]}")"
  [ -z "${failed[$1]:-}" ] || printf ' (failed)'
}

# verdict CONDITION-AWK-EXPRESSION MESSAGE [RUN...]: PASS when the condition
# holds and none of the named runs failed.
verdict() {
  local condition=$1 message=$2 name why=""
  shift 2
  for name; do
    [ -n "${failed[$name]:-}" ] && why+=" ($name failed: ${failed[$name]})"
  done
  if [ -z "$why" ] && awk "BEGIN { exit !($condition) }"; then
    echo "PASS  $message"
  else
    echo "FAIL  $message$why"
  fi
}

declare -A us facts failed
sane=yes
peak_kib=

# make_tree NAME SHAPE AMOUNT: writes the tree $work/NAME and keeps what the
# generator says the report on it must hold.
make_tree() {
  local start
  start=$(now)
  facts[$1]=$("$bin/depcheck_make_bench_tree" "$work/$1" "$2" "$3")
  echo "tree $1: $2 $3, $(fact "$1" files) files, written in" \
    "$(awk -v u="$(($(now) - start))" 'BEGIN { printf "%.1f", u / 1e6 }') s"
}

# fact TREE KEY: one fact the generator printed about the tree.
fact() { awk -F': ' -v key="$2" '$1 == key { print $2 }' <<<"${facts[$1]}"; }

# run NAME TREE COMMAND...: runs COMMAND in the tree's directory under the
# limits; a failure (an exit status other than 0, the time limit, the
# memory or file size limit) is noted once for NAME.
run() {
  local name=$1 dir=$work/$2 status=0
  shift 2
  (
    cd "$dir"
    ulimit -d "$limit_kib"
    ulimit -f "$limit_kib"
    exec timeout "$timeout_s" "$@"
  ) >/dev/null || status=$?
  if ((status != 0)) && [ -z "${failed[$name]:-}" ]; then
    failed[$name]="exit status $status"
    ((status == 124)) && failed[$name]="stopped after $timeout_s s"
    echo "note: $name: $* failed: ${failed[$name]}"
  fi
  return 0
}

# peak NAME TREE COMMAND...: runs COMMAND once as `run` does and sets
# peak_kib to its peak resident memory in KiB (empty when unknown).
peak() {
  local name=$1 tree=$2
  shift 2
  rm -f "$work/peak"
  run "$name" "$tree" /usr/bin/time -f %M -o "$work/peak" "$@"
  peak_kib=$(tail -n 1 "$work/peak" 2>/dev/null | tr -dc 0-9 || true)
}

# measure FUNCTION...: runs the functions in turn, a warm-up round and then
# $runs timed rounds (or only the warm-up round, when it took over 5 s), and
# sets us[FUNCTION] to each one's median wall time in microseconds.
measure() {
  local f start round total=0
  declare -A times=()
  for f; do
    start=$(now)
    "$f"
    times[$f]=$(($(now) - start))
    total=$((total + times[$f]))
  done
  if ((total <= slow_us)); then
    for f; do times[$f]=""; done
    for ((round = 0; round < runs; ++round)); do
      for f; do
        start=$(now)
        "$f"
        times[$f]+=" $(($(now) - start))"
      done
    done
  fi
  for f; do
    # shellcheck disable=SC2086
    us[$f]=$(median ${times[$f]})
  done
}

# check NAME TREE REPORT FORMAT: the report holds the lines and missing files
# the generator expects (text and tree: one line per file; json: one
# "exists" per file).
check() {
  local name=$1 tree=$2 report=$work/$2/$3 format=$4 lines missing
  local want_lines want_missing
  want_lines=$(fact "$tree" "report lines")
  want_missing=$(fact "$tree" missing)
  if [ ! -f "$report" ]; then
    lines=none missing=none
  elif [ "$format" = json ]; then
    lines=$(grep -o '"exists": *\(true\|false\)' "$report" | wc -l || true)
    missing=$(grep -o '"exists": *false' "$report" | wc -l || true)
    grep -q "\"missing\": *$want_missing\b" "$report" || missing="$missing (but not in \"missing\")"
  else
    # A tree report's hint lines ("hint (similar name): ...") and the lines
    # of where a name was looked for ("looked for as ...") name no file.
    lines=$(grep -vcE '^ *(hint \(|looked for as )' "$report" || true)
    missing=$(grep -c "DOES NOT EXIST!\( (new)\| (known)\)\?$" "$report" || true)
  fi
  if [ "$lines" = "$want_lines" ] && [ "$missing" = "$want_missing" ]; then
    echo "sanity $name: report has $lines files, $missing missing, as expected"
  else
    echo "sanity $name: report has $lines files, $missing missing;" \
      "expected $want_lines and $want_missing: WRONG"
    sane=no
  fi
}

# tool_vs_floor NAME SHAPE AMOUNT: times `depcheck root.vxm` and the floor
# on a new tree, checks the report and prints one line of figures.
tool_vs_floor() {
  local name=$1
  make_tree "$name" "$2" "$3"
  eval "tool_$name() { run tool_$name $name \"\$bin/depcheck\" root.vxm; }"
  eval "floor_$name() { run floor_$name $name \"\$bin/depcheck_io_floor\" manifest.txt; }"
  measure "tool_$name" "floor_$name"
  check "$name" "$name" root.wob text
  printf '%-8s %7s names read %7s report lines %7s files on disk  tool %10s  floor %10s  tool/floor %s\n' \
    "$name" "$(fact "$name" "names read")" "$(fact "$name" "report lines")" "$(fact "$name" files)" \
    "$(took "tool_$name")" "$(took "floor_$name")" \
    "$(ratio "${us[tool_$name]}" "${us[floor_$name]}")"
}

section_started=0
begin_section() {
  section_started=$(now)
  echo
  echo "== $1"
}

end_section() {
  rm -rf "${work:?}"/*
  echo "(section $1 took $(awk -v u="$(($(now) - section_started))" 'BEGIN { printf "%.0f", u / 1e6 }') s)"
}

section_wide() {
  begin_section wide
  tool_vs_floor wide1 wide 1
  peak peak_wide1 wide1 "$bin/depcheck" root.vxm
  local peak_default=$peak_kib peak_one_job=""
  if "$bin/depcheck" --help 2>/dev/null | grep -q -- --jobs; then
    peak peak_wide1_one_job wide1 "$bin/depcheck" -j 1 -o one_job.wob root.vxm
    peak_one_job=$peak_kib
  fi
  peak_kib=$peak_default
  tool_vs_floor wide2 wide 2
  local on_floor on_floor2 growth floor_growth
  on_floor=$(ratio "${us[tool_wide1]}" "${us[floor_wide1]}")
  on_floor2=$(ratio "${us[tool_wide2]}" "${us[floor_wide2]}")
  growth=$(ratio "${us[tool_wide2]}" "${us[tool_wide1]}")
  floor_growth=$(ratio "${us[floor_wide2]}" "${us[floor_wide1]}")
  echo "growth wide x1 -> x2: tool $growth (floor $floor_growth)"
  echo "peak memory on wide x1: ${peak_kib:-?} KiB ($(mib "${peak_kib:-0}") MiB)"
  verdict "$on_floor <= 1.3" "tool <= 1.3 x floor on wide x1: $on_floor" tool_wide1 floor_wide1
  verdict "$on_floor2 <= 1.3" "tool <= 1.3 x floor on wide x2: $on_floor2" tool_wide2 floor_wide2
  verdict "$growth <= 2.2" "doubling the wide tree at most doubles the time (<= 2.2): $growth" \
    tool_wide1 tool_wide2
  # The file system itself does not always scale linearly on a busy machine;
  # this tells the tool's own growth from the system's.
  verdict "$growth <= 1.1 * $floor_growth" \
    "wide: tool growth within 10% of the floor's growth: $growth vs $floor_growth" \
    tool_wide1 tool_wide2
  verdict "${peak_kib:-0} > 0 && ${peak_kib:-0} <= 65536" \
    "peak memory <= 64 MiB on wide x1: $(mib "${peak_kib:-0}") MiB" peak_wide1
  if [ -n "$peak_one_job" ]; then
    local threads_memory
    threads_memory=$(ratio "${peak_default:-0}" "${peak_one_job:-1}")
    echo "peak memory on wide x1 with -j 1: $peak_one_job KiB ($(mib "$peak_one_job") MiB)"
    verdict "${peak_one_job:-0} > 0 && $threads_memory <= 1.5" \
      "peak memory of the default <= 1.5 x that of -j 1 on wide x1: $threads_memory" \
      peak_wide1 peak_wide1_one_job
  fi
  end_section wide
}

section_chain() {
  begin_section chain
  tool_vs_floor chain3k chain 3000
  tool_vs_floor chain6k chain 6000
  local growth floor_growth
  growth=$(ratio "${us[tool_chain6k]}" "${us[tool_chain3k]}")
  floor_growth=$(ratio "${us[floor_chain6k]}" "${us[floor_chain3k]}")
  echo "growth chain 3000 -> 6000: tool $growth (floor $floor_growth)"
  verdict "$growth <= 2.2" "doubling the chain at most doubles the time (<= 2.2): $growth" \
    tool_chain3k tool_chain6k
  verdict "$growth <= 1.1 * $floor_growth" \
    "chain: tool growth within 10% of the floor's growth: $growth vs $floor_growth" \
    tool_chain3k tool_chain6k
  end_section chain
}

section_offsets() {
  begin_section offsets
  local n=100000
  make_tree one one-table $n
  make_tree shared shared-offsets $n
  make_tree late shared-offsets-late $n
  offsets_one() { run offsets_one one "$bin/depcheck" root.vxm; }
  offsets_shared() { run offsets_shared shared "$bin/depcheck" root.vxm; }
  offsets_late() { run offsets_late late "$bin/depcheck" root.vxm; }
  measure offsets_one offsets_shared
  # Timed apart: when it is slow, it would cut the others to one round.
  measure offsets_late
  check one-table one root.wob text
  check shared-offsets shared root.wob text
  check shared-offsets-late late root.wob text
  local shared late
  shared=$(ratio "${us[offsets_shared]}" "${us[offsets_one]}")
  late=$(ratio "${us[offsets_late]}" "${us[offsets_one]}")
  echo "$n names: one table $(took offsets_one), shared offsets $(took offsets_shared)," \
    "shared offsets late $(took offsets_late)"
  verdict "$shared <= 2" "shared offsets <= 2 x one table: $shared" offsets_one offsets_shared
  verdict "$late <= 2" "shared offsets, tables first, <= 2 x one table: $late" \
    offsets_one offsets_late
  end_section offsets
}

section_deep() {
  begin_section deep
  make_tree deep50k chain 50000
  make_tree deep100k chain 100000
  deep_tree50k() { run deep_tree50k deep50k "$bin/depcheck" --format tree -o tree.txt root.vxm; }
  deep_tree100k() { run deep_tree100k deep100k "$bin/depcheck" --format tree -o tree.txt root.vxm; }
  deep_text50k() { run deep_text50k deep50k "$bin/depcheck" -o text.txt root.vxm; }
  deep_text100k() { run deep_text100k deep100k "$bin/depcheck" -o text.txt root.vxm; }
  measure deep_tree50k deep_tree100k deep_text50k deep_text100k
  check "deep 50,000 tree" deep50k tree.txt tree
  check "deep 100,000 tree" deep100k tree.txt tree
  check "deep 100,000 text" deep100k text.txt text
  local growth text_growth
  peak deep_peak deep100k "$bin/depcheck" --format tree -o tree.txt root.vxm
  growth=$(ratio "${us[deep_tree100k]}" "${us[deep_tree50k]}")
  text_growth=$(ratio "${us[deep_text100k]}" "${us[deep_text50k]}")
  echo "tree report: 50,000 models $(took deep_tree50k)" \
    "($(awk -v u="${us[deep_tree50k]}" 'BEGIN { printf "%.1f", u / 50000 }') us a model)," \
    "100,000 models $(took deep_tree100k)" \
    "($(awk -v u="${us[deep_tree100k]}" 'BEGIN { printf "%.1f", u / 100000 }') us a model)"
  echo "text report, for the walk alone: 50,000 models $(took deep_text50k)," \
    "100,000 models $(took deep_text100k), growth $text_growth"
  echo "peak memory, tree report of 100,000 models: ${peak_kib:-?} KiB ($(mib "${peak_kib:-0}") MiB)"
  verdict "$growth <= 2.2" "tree report: doubling the chain at most doubles the time (<= 2.2): $growth" \
    deep_tree50k deep_tree100k
  verdict "${peak_kib:-0} > 0 && ${peak_kib:-0} <= 262144" \
    "tree report of 100,000 models in <= 256 MiB: $(mib "${peak_kib:-0}") MiB" deep_peak
  end_section deep
}

section_json() {
  begin_section json
  make_tree flat flat 1000000
  local start text_kib json_kib text_us json_us
  start=$(now)
  peak json_text flat "$bin/depcheck" -o text.txt root.vxm
  text_us=$(($(now) - start)) text_kib=$peak_kib
  start=$(now)
  peak json_json flat "$bin/depcheck" --format json -o report.json root.vxm
  json_us=$(($(now) - start)) json_kib=$peak_kib
  check "flat text" flat text.txt text
  check "flat json" flat report.json json
  echo "1,000,000 names: text report $(ms "$text_us") ms, peak ${text_kib:-?} KiB" \
    "($(mib "${text_kib:-0}") MiB); json report $(ms "$json_us") ms, peak ${json_kib:-?} KiB" \
    "($(mib "${json_kib:-0}") MiB) (one run each)"
  local on_text
  on_text=$(ratio "${json_kib:-0}" "${text_kib:-1}")
  verdict "${json_kib:-0} > 0 && $on_text <= 1.3" \
    "json report's peak memory <= 1.3 x the text report's: $on_text" json_text json_json
  end_section json
}

section_counted() {
  begin_section counted
  make_tree counted counted 1024
  counted_tool() { run counted_tool counted "$bin/depcheck" root.vxm; }
  counted_floor() { run counted_floor counted "$bin/depcheck_io_floor" manifest.txt; }
  measure counted_tool counted_floor
  check counted counted root.wob text
  local bytes on_floor
  bytes=$(fact counted "model bytes")
  on_floor=$(ratio "${us[counted_tool]}" "${us[counted_floor]}")
  echo "model of $bytes bytes: tool $(took counted_tool)" \
    "($(awk -v b="$bytes" -v u="${us[counted_tool]}" 'BEGIN { printf "%.0f", b / u }') MB/s)," \
    "floor $(took counted_floor)" \
    "($(awk -v b="$bytes" -v u="${us[counted_floor]}" 'BEGIN { printf "%.0f", b / u }') MB/s)"
  verdict "$on_floor <= 2" "reading a 1 GiB model <= 2 x the floor's read of it: $on_floor" \
    counted_tool counted_floor
  end_section counted
}

section_latency() {
  begin_section latency
  make_tree lat wide 1
  latency_tool() {
    run latency_tool lat env LD_PRELOAD="$shim" DEPCHECK_LATENCY_US="$latency_us" \
      "$bin/depcheck" root.vxm
  }
  latency_floor() {
    run latency_floor lat env LD_PRELOAD="$shim" DEPCHECK_LATENCY_US="$latency_us" \
      "$bin/depcheck_io_floor" manifest.txt
  }
  latency_one_job() {
    run latency_one_job lat env LD_PRELOAD="$shim" DEPCHECK_LATENCY_US="$latency_us" \
      "$bin/depcheck" -j 1 -o one_job.wob root.vxm
  }
  local jobs=no
  "$bin/depcheck" --help 2>/dev/null | grep -q -- --jobs && jobs=yes
  if [ "$jobs" = yes ]; then
    measure latency_tool latency_floor latency_one_job
    check "latency -j 1" lat one_job.wob text
  else
    measure latency_tool latency_floor
  fi
  check latency lat root.wob text
  local files least on_floor
  files=$(fact lat files)
  # The floor makes one open per file; a floor faster than that many waits
  # means the shim did not take hold.
  least=$((files * latency_us))
  echo "wide x1 at $latency_us us a call: tool $(took latency_tool)," \
    "floor $(took latency_floor) (its $files opens wait $(ms $least) ms)"
  if ((us[latency_floor] < least)); then
    echo "sanity latency: the floor took less than its waits: the shim is not working: WRONG"
    sane=no
  fi
  on_floor=$(ratio "${us[latency_tool]}" "${us[latency_floor]}")
  verdict "$on_floor <= 1.2" "at $latency_us us a call, tool <= 1.2 x floor on wide x1: $on_floor" \
    latency_tool latency_floor
  if [ "$jobs" = no ]; then
    echo "SKIP  depcheck has no --jobs: no -j 1 against the default, no wide x4 against the floor"
    end_section latency
    return
  fi
  local speedup
  speedup=$(ratio "${us[latency_one_job]}" "${us[latency_tool]}")
  echo "-j 1 at $latency_us us a call: $(took latency_one_job)"
  verdict "$speedup >= 8" "at $latency_us us a call, the default >= 8 x faster than -j 1: $speedup" \
    latency_tool latency_one_job
  on_floor=$(ratio "${us[latency_one_job]}" "${us[latency_floor]}")
  verdict "$on_floor <= 1.2" "at $latency_us us a call, -j 1 <= 1.2 x floor on wide x1: $on_floor" \
    latency_one_job latency_floor
  rm -rf "$work/lat"
  tool_vs_floor wide4 wide 4
  on_floor=$(ratio "${us[tool_wide4]}" "${us[floor_wide4]}")
  verdict "$on_floor <= 0.5" "warm cache, tool <= 0.5 x floor on wide x4: $on_floor" \
    tool_wide4 floor_wide4
  end_section latency
}

# audit_sane NAME TREE FILE: the audit's text report holds the generator's
# counts.
audit_sane() {
  local name=$1 tree=$2 report=$work/$2/$3 key want got wrong=""
  for key in "models found:models" "files checked:files checked" "missing:missing" \
    "unreferenced:unreferenced"; do
    want=$(fact "$tree" "${key#*:}")
    got=$(awk -F': ' -v key="${key%%:*}" '$1 == key { print $2; exit }' "$report" 2>/dev/null || true)
    [ "$got" = "$want" ] || wrong+=" ${key%%:*} $got (expected $want)"
  done
  got=$(awk -F': ' '$1 == "roots" { print $2; exit }' "$report" 2>/dev/null || true)
  [ "$got" = "$(($(fact "$tree" models) - 200))" ] || wrong+=" roots $got"
  if [ -z "$wrong" ]; then
    echo "sanity $name: the audit has the tree's counts"
  else
    echo "sanity $name:$wrong: WRONG"
    sane=no
  fi
}

section_audit() {
  begin_section audit
  make_tree roots roots 1000
  audit_tool() { run audit_tool roots "$bin/depcheck" --audit . -o audit.txt; }
  audit_floor() { run audit_floor roots "$bin/depcheck_io_floor" manifest.txt; }
  # One listing of every folder under the tree.
  audit_listing() { run audit_listing roots find . -type d -exec ls -f {} +; }
  # Without the hints, whose lines make most of the report (figures only).
  audit_no_hints() { run audit_no_hints roots "$bin/depcheck" --no-hints --audit . -o plain.txt; }
  # Who uses a file: a change of every pool model, which every root
  # reaches, so that every root is checked, annotated and reported as in
  # the audit, besides finding which files each reaches; and a change of
  # three files (a pool texture, a root, a texture deleted), figures only.
  printf 'pool/p%04d.vxm\n' $(seq 0 199) >"$work/roots/changed.txt"
  audit_affected() {
    run audit_affected roots "$bin/depcheck" --audit . --affected-from changed.txt -o affected.txt
  }
  audit_affected_few() {
    run audit_affected_few roots "$bin/depcheck" --audit . --affected-by textures/t00001.mip \
      --affected-by r00007.vxm --affected-by textures/gone.mip -o affected-few.txt
  }
  # Entries that name the roots the audit finds itself: the same report.
  audit_entries() { run audit_entries roots "$bin/depcheck" --audit . --entry 'r*.vxm' -o entries.txt; }
  measure audit_tool audit_floor audit_listing audit_no_hints audit_affected audit_affected_few \
    audit_entries
  audit_sane audit roots audit.txt
  if ! cmp -s "$work/roots/audit.txt" "$work/roots/entries.txt"; then
    echo "sanity audit: --entry 'r*.vxm' does not give the audit's own report: WRONG"
    sane=no
  fi
  if ! grep -qx 'affected roots: 1000' "$work/roots/affected.txt" ||
    ! grep -qx 'missing: '"$(fact roots missing)" "$work/roots/affected.txt"; then
    echo "sanity audit: --affected-by every pool model does not reach every root: WRONG"
    sane=no
  fi
  # The multi-model run of every root, against one run per root.
  audit_multi() { run audit_multi roots "$bin/depcheck" --models-from roots.txt; }
  audit_separate() {
    run audit_separate roots sh -c 'while read -r m; do "$0" "$m" || exit; done <roots.txt' \
      "$bin/depcheck"
  }
  # The same with one thread a check: what threads started for each small
  # check cost (figures only).
  audit_multi_one_job() { run audit_multi_one_job roots "$bin/depcheck" -j 1 --models-from roots.txt; }
  # Checking every root in one run, its reports in one file: the check
  # against the floor, without making 1,000 report files.
  audit_multi_document() {
    run audit_multi_document roots "$bin/depcheck" --models-from roots.txt -o all.txt
  }
  measure audit_multi audit_multi_one_job audit_separate audit_multi_document
  local wobs
  wobs=$(find "$work/roots" -maxdepth 1 -name '*.wob' | wc -l)
  if [ "$wobs" != 1000 ]; then
    echo "sanity audit: $wobs reports beside the 1,000 roots, not 1,000: WRONG"
    sane=no
  fi
  peak audit_peak1k roots "$bin/depcheck" --audit . -o audit.txt
  local peak1k=$peak_kib
  rm -rf "$work/roots"
  make_tree roots4k roots 4000
  peak audit_peak4k roots4k "$bin/depcheck" --audit . -o audit.txt
  audit_sane "audit 4,000 roots" roots4k audit.txt
  local peak4k=$peak_kib
  local limit on_floor multi_on_floor faster memory_growth files_growth affected_on_audit
  local entries_on_audit
  limit=$((2 * us[audit_floor] + us[audit_listing]))
  on_floor=$(ratio "${us[audit_tool]}" "$limit")
  multi_on_floor=$(ratio "${us[audit_multi_document]}" "${us[audit_floor]}")
  faster=$(ratio "${us[audit_separate]}" "${us[audit_multi]}")
  memory_growth=$(ratio "${peak4k:-0}" "${peak1k:-1}")
  files_growth=$(ratio "$(fact roots4k "files checked")" "$(fact roots "files checked")")
  affected_on_audit=$(ratio "${us[audit_affected]}" "${us[audit_tool]}")
  entries_on_audit=$(ratio "${us[audit_entries]}" "${us[audit_tool]}")
  echo "roots 1000: audit $(took audit_tool) (without hints $(took audit_no_hints))," \
    "floor $(took audit_floor), listing every folder $(took audit_listing)"
  echo "every root: one multi-model run $(took audit_multi) (-j 1: $(took audit_multi_one_job))," \
    "1,000 separate runs $(took audit_separate), one run to one file $(took audit_multi_document)"
  echo "who uses a file: a change reaching every root $(took audit_affected), a change of" \
    "three files $(took audit_affected_few); --entry naming the same roots $(took audit_entries)" \
    "($entries_on_audit x the audit)"
  echo "peak memory of the audit: 1,000 roots ${peak1k:-?} KiB, 4,000 roots ${peak4k:-?} KiB" \
    "(growth $memory_growth; distinct files grow $files_growth)"
  # Twice the floor, plus one listing of each folder (which the floor skips).
  verdict "$on_floor <= 1" \
    "audit <= 2 x floor + one listing of every folder: $on_floor x that ($(ms "$limit") ms)" \
    audit_tool audit_floor audit_listing
  verdict "$multi_on_floor <= 1.5" \
    "every root checked in one run (one report file) <= 1.5 x floor: $multi_on_floor" \
    audit_multi_document audit_floor
  verdict "$faster >= 10" "multi-model run of every root >= 10 x faster than 1,000 runs: $faster" \
    audit_multi audit_separate
  verdict "$affected_on_audit <= 1.1" \
    "--affected-by a change that reaches every root <= 1.1 x the audit: $affected_on_audit" \
    audit_affected audit_tool
  verdict "$entries_on_audit <= 1.05" \
    "--entry naming the audit's own roots <= 1.05 x the audit: $entries_on_audit" \
    audit_entries audit_tool
  # Roots times distinct files grows about 8 times (4 x 1.97); the distinct
  # files alone about 2 times. The report's own lists (each root's missing
  # files) grow with the roots, so a fifth more is allowed.
  verdict "${peak4k:-0} > 0 && $memory_growth <= 1.2 * $files_growth" \
    "audit memory grows with the distinct files (<= 1.2 x their growth $files_growth): $memory_growth" \
    audit_peak1k audit_peak4k
  end_section audit
}

section_pack() {
  begin_section pack
  make_tree packed wide 1
  local pack_round=0
  # Each round copies into a folder of its own, so that no removal is timed.
  pack_tool() {
    pack_round=$((pack_round + 1))
    run pack_tool packed "$bin/depcheck" --pack "$work/pack_out.$pack_round" root.vxm
  }
  pack_cp() {
    run pack_cp packed cp -r "$work/packed" "$work/cp_out.$pack_round"
  }
  measure pack_tool pack_cp
  local copied
  copied=$(grep -c '"status": "copied"' "$work/pack_out.1/pack.json" || true)
  echo "pack of wide x1: $copied files copied; tool $(took pack_tool), cp -r $(took pack_cp)"
  rm -rf "$work"/pack_out.* "$work"/cp_out.*
  peak peak_check packed "$bin/depcheck" root.vxm
  local check_kib=$peak_kib
  peak peak_pack packed "$bin/depcheck" --pack "$work/pack_out.peak" root.vxm
  local on_cp
  on_cp=$(ratio "${us[pack_tool]}" "${us[pack_cp]}")
  echo "peak memory: check $(mib "${check_kib:-0}") MiB, pack $(mib "${peak_kib:-0}") MiB"
  verdict "$on_cp <= 1.5" "pack <= 1.5 x cp -r on wide x1: $on_cp" pack_tool pack_cp
  verdict "${peak_kib:-0} <= 1.25 * ${check_kib:-1} + 4096" \
    "pack's peak memory within 25% (+4 MiB) of the check's" peak_check peak_pack
  end_section pack
}

section_hints() {
  begin_section hints
  make_tree hints planted 100000
  hints_on() { run hints_on hints "$bin/depcheck" --format tree -o with.txt root.vxm; }
  hints_off() { run hints_off hints "$bin/depcheck" --format tree --no-hints -o without.txt root.vxm; }
  measure hints_on hints_off
  check hints-off hints without.txt tree
  check hints-on hints with.txt tree
  # Each missing texture has one planted near-miss, and no other name near
  # it; a misspelt one differs by a letter (a vowel made a 'y'), not in its
  # digits, which would make it no similar name.
  local tier want got
  for tier in "other extension:converted" "other folder:moved" "similar name:misspelt"; do
    want=$(fact hints "${tier#*:}")
    got=$(grep -c "^ *hint (${tier%%:*}): " "$work/hints/with.txt" || true)
    if [ "$got" = "$want" ]; then
      echo "sanity hints: $got hints (${tier%%:*}), as planted"
    else
      echo "sanity hints: $got hints (${tier%%:*}), planted $want ${tier#*:}: WRONG"
      sane=no
    fi
  done
  local cost
  cost=$(ratio "${us[hints_on]}" "${us[hints_off]}")
  echo "planted 100000 with hints $(took hints_on), without $(took hints_off)"
  rm -rf "${work:?}/hints"
  # The wide tree's textures are numbered, so each missing one has some 30
  # names one digit away, none of them a hint (they differ only in their
  # digits): the similar names are looked for in folders of 10,000 names
  # and none is found. A figure, for the cost of looking in vain.
  make_tree numbered wide 1
  numbered_on() { run numbered_on numbered "$bin/depcheck" --format tree -o with.txt root.vxm; }
  numbered_off() {
    run numbered_off numbered "$bin/depcheck" --format tree --no-hints -o without.txt root.vxm
  }
  measure numbered_on numbered_off
  local hinted
  hinted=$(grep -c "^ *hint (" "$work/numbered/with.txt" || true)
  echo "wide x1 with hints $(took numbered_on) ($hinted hints), without $(took numbered_off):" \
    "$(ratio "${us[numbered_on]}" "${us[numbered_off]}") (figure only)"
  verdict "$cost <= 1.2" \
    "hints cost <= 1.2 x the run without them, 10% of 100,000 names missing: $cost" \
    hints_on hints_off
  end_section hints
}

# Section limit: the check at the limit of its design, against the floor of
# a check that lists each folder once and reads each model
# (bench/list_floor.cpp); its parts and trees are described at the top. Each
# goal is a ratio taken round by round (the programs of a round run
# alternately), printed as the median of the rounds with their range.

# The tool's default job count: the machine's hardware threads, at most 16.
hardware_threads=$(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)
default_jobs=$((hardware_threads < 16 ? hardware_threads : 16))
# Slow goals (a metadata call of 1 ms, a pack of 90,000 files) take fewer
# rounds.
slow_rounds=$((runs < 3 ? runs : 3))
limit_latency_us=1000
declare -A all_us sys_ms peaks

# lrun NAME TREE COMMAND...: `run` under /usr/bin/time, adding the run's
# kernel CPU time (ms) to sys_ms[NAME] and its peak memory (KiB) to
# peaks[NAME].
lrun() {
  local name=$1 tree=$2 line
  shift 2
  rm -f "$work/usage"
  run "$name" "$tree" /usr/bin/time -f '%S %M' -o "$work/usage" "$@"
  line=$(tail -n 1 "$work/usage" 2>/dev/null || true)
  if [[ $line =~ ^([0-9.]+)\ ([0-9]+)$ ]]; then
    sys_ms[$name]+=" $(awk -v s="${BASH_REMATCH[1]}" 'BEGIN { printf "%.0f", s * 1000 }')"
    peaks[$name]+=" ${BASH_REMATCH[2]}"
  fi
}

# sample ROUNDS WARMUP FUNCTION...: WARMUP untimed rounds (0 or 1), then
# ROUNDS timed rounds of the functions in turn, each run after
# `$prepare FUNCTION` (untimed). all_us[FUNCTION] gets the wall time of each
# timed run in microseconds, us[FUNCTION] their median; sys_ms and peaks
# keep the timed runs' figures only.
prepare=:
sample() {
  local rounds=$1 warmup=$2 f round start
  shift 2
  for ((round = 1 - warmup; round <= rounds; ++round)); do
    if ((round == 1)); then
      sys_ms=() peaks=()
      for f; do all_us[$f]=""; done
    fi
    for f; do
      "$prepare" "$f"
      start=$(now)
      "$f"
      ((round < 1)) || all_us[$f]+=" $(($(now) - start))"
    done
  done
  for f; do
    # shellcheck disable=SC2086
    us[$f]=$(median ${all_us[$f]})
  done
}

# per_round A-LIST B-LIST: each value of A over the value of B of the same
# round, one a line.
per_round() {
  # shellcheck disable=SC2086
  paste -d ' ' <(printf '%s\n' $1) <(printf '%s\n' $2) |
    awk 'NF == 2 && $2 > 0 { printf "%.6f\n", $1 / $2 }'
}

# spread DIGITS VALUE...: sets value to the median of the values and
# spread_text to "MEDIAN (MIN-MAX, N rounds)", with DIGITS decimals.
spread() {
  local digits=$1 line
  shift
  line=$(printf '%s\n' "$@" | sort -g | awk -v d="$digits" '
    NF { v[++n] = $1 }
    END {
      if (n == 0) { print "0 no run"; exit }
      m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      f = "%." d "f"
      printf f " " f "-" f ", %d round%s\n", m, v[1], v[n], n, n == 1 ? "" : "s"
    }')
  value=${line%% *}
  spread_text="$value (${line#* })"
}

# ratio_of A B: spread of A's wall time over B's, round by round.
ratio_of() {
  # shellcheck disable=SC2046
  spread 2 $(per_round "${all_us[$1]}" "${all_us[$2]}")
}

# use_trees NAME...: the limit trees the next part needs; the others are
# removed, the missing ones written.
declare -A limit_tree_shape=([lflat]="flat 440000" [lchain]="chain 200000"
  [lflat100]="flat 100000" [lbig]="big-texture 400")
declare -A limit_tree_made
use_trees() {
  local tree keep
  for tree in "${!limit_tree_made[@]}"; do
    keep=no
    for name; do [ "$name" = "$tree" ] && keep=yes; done
    if [ "$keep" = no ]; then
      rm -rf "${work:?}/$tree"
      unset "limit_tree_made[$tree]"
    fi
  done
  for tree; do
    if [ -z "${limit_tree_made[$tree]:-}" ]; then
      # shellcheck disable=SC2086
      make_tree "$tree" ${limit_tree_shape[$tree]}
      limit_tree_made[$tree]=1
    fi
  done
}

flat_names() { fact lflat "names read"; }

limit_flat() {
  use_trees lflat
  lf_tool() { lrun lf_tool lflat "$bin/depcheck" root.vxm; }
  lf_floor() { lrun lf_floor lflat "$bin/depcheck_list_floor" -j "$default_jobs" .; }
  lf_one() { lrun lf_one lflat "$bin/depcheck" -j 1 -o one_job.wob root.vxm; }
  lf_floor1() { lrun lf_floor1 lflat "$bin/depcheck_list_floor" -j 1 .; }
  sample "$runs" 1 lf_tool lf_floor lf_one lf_floor1
  check "limit flat" lflat root.wob text
  check "limit flat -j 1" lflat one_job.wob text
  local names
  names=$(flat_names)
  echo "flat $names names: default $(took lf_tool), floor on $default_jobs threads $(took lf_floor);" \
    "-j 1 $(took lf_one), floor on 1 thread $(took lf_floor1)"
  ratio_of lf_tool lf_floor
  verdict "$value <= 1.5" \
    "default run <= 1.5 x floor on $default_jobs threads, flat $names: $spread_text" \
    lf_tool lf_floor
  ratio_of lf_one lf_floor1
  verdict "$value <= 2.0" "-j 1 <= 2.0 x floor on 1 thread, flat $names: $spread_text" \
    lf_one lf_floor1
  local bytes=() kib
  for kib in ${peaks[lf_one]:-}; do bytes+=("$(awk -v k="$kib" -v n="$names" 'BEGIN { print k * 1024 / n }')"); done
  spread 0 "${bytes[@]}"
  verdict "$value > 0 && $value <= 200" \
    "-j 1 peak memory <= 200 bytes a name, flat $names: $spread_text" lf_one
}

limit_cold() {
  use_trees lflat
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP  cold cache: dropping the page cache needs root (/proc/sys/vm/drop_caches)"
    return
  fi
  if ! { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>"$work/drop.err"; then
    echo "SKIP  cold cache: cannot drop the page cache: $(tr '\n' ' ' <"$work/drop.err")"
    return
  fi
  lc_tool() { lrun lc_tool lflat "$bin/depcheck" root.vxm; }
  lc_floor() { lrun lc_floor lflat "$bin/depcheck_list_floor" -j "$default_jobs" .; }
  drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
  prepare=drop_caches
  sample "$runs" 0 lc_tool lc_floor
  prepare=:
  check "limit cold" lflat root.wob text
  echo "flat $(flat_names) names, page cache dropped before each run: default $(took lc_tool)," \
    "floor on $default_jobs threads $(took lc_floor)"
  ratio_of lc_tool lc_floor
  verdict "$value <= 1.5" \
    "cold cache, default <= 1.5 x floor on $default_jobs threads, flat $(flat_names): $spread_text" \
    lc_tool lc_floor
}

limit_reports() {
  use_trees lflat
  lr_text() { lrun lr_text lflat "$bin/depcheck" -o text.txt root.vxm; }
  lr_json() { lrun lr_json lflat "$bin/depcheck" --format json -o report.json root.vxm; }
  lr_html() { lrun lr_html lflat "$bin/depcheck" --format html -o report.html root.vxm; }
  sample "$runs" 1 lr_text lr_json lr_html
  check "limit text" lflat text.txt text
  check "limit json" lflat report.json json
  size_of() { awk -v b="$(stat -c %s "$work/lflat/$1" 2>/dev/null || echo 0)" 'BEGIN { printf "%.0f MB", b / 1e6 }'; }
  echo "flat $(flat_names) names: text $(took lr_text) ($(size_of text.txt))," \
    "json $(took lr_json) ($(size_of report.json)), html $(took lr_html) ($(size_of report.html))"
  ratio_of lr_json lr_text
  verdict "$value <= 1.3" "json report <= 1.3 x the text report's time, flat $(flat_names): $spread_text" \
    lr_text lr_json
  ratio_of lr_html lr_text
  verdict "$value <= 1.5" "html report <= 1.5 x the text report's time, flat $(flat_names): $spread_text" \
    lr_text lr_html
  local json_memory
  # shellcheck disable=SC2046
  spread 2 $(per_round "${peaks[lr_json]:-}" "${peaks[lr_text]:-}")
  json_memory=$spread_text
  # shellcheck disable=SC2046
  spread 2 $(per_round "${peaks[lr_html]:-}" "${peaks[lr_text]:-}")
  echo "peak memory, json / text: $json_memory; html / text: $spread_text" \
    "(figures; section json has the goal for memory)"
}

limit_chain() {
  use_trees lchain
  lh_tool() { lrun lh_tool lchain "$bin/depcheck" root.vxm; }
  lh_floor() { lrun lh_floor lchain "$bin/depcheck_io_floor" manifest.txt; }
  sample "$runs" 1 lh_tool lh_floor
  check "limit chain" lchain root.wob text
  echo "chain of $(fact lchain models) models: default $(took lh_tool)," \
    "one thread opening every name $(took lh_floor)"
  ratio_of lh_tool lh_floor
  verdict "$value <= 1.1" \
    "chain of $(fact lchain models) models, default <= 1.1 x one thread opening every name: $spread_text" \
    lh_tool lh_floor
}

limit_latency() {
  use_trees lflat100
  ll_tool() {
    lrun ll_tool lflat100 env LD_PRELOAD="$shim" DEPCHECK_LATENCY_US="$limit_latency_us" \
      "$bin/depcheck" root.vxm
  }
  ll_floor() {
    lrun ll_floor lflat100 env LD_PRELOAD="$shim" DEPCHECK_LATENCY_US="$limit_latency_us" \
      "$bin/depcheck_io_floor" -j "$default_jobs" manifest.txt
  }
  sample "$slow_rounds" 0 ll_tool ll_floor
  check "limit latency" lflat100 root.wob text
  local files least
  files=$(fact lflat100 files)
  least=$((files * limit_latency_us / default_jobs))
  echo "flat $(fact lflat100 "names read") names at $limit_latency_us us a call: default $(took ll_tool)," \
    "$default_jobs threads opening every name $(took ll_floor) (their $files opens wait $(ms "$least") ms)"
  if ((us[ll_floor] < least)); then
    echo "sanity limit latency: the floor took less than its waits: the shim is not working: WRONG"
    sane=no
  fi
  ratio_of ll_floor ll_tool
  verdict "$value >= 2" \
    "at $limit_latency_us us a call, the default >= 2 x faster than $default_jobs threads opening every name, flat $(fact lflat100 "names read"): $spread_text" \
    ll_tool ll_floor
}

limit_audit() {
  use_trees lflat100
  la_audit() { lrun la_audit lflat100 "$bin/depcheck" --audit . -o audit.txt; }
  la_check() { lrun la_check lflat100 "$bin/depcheck" root.vxm; }
  sample "$runs" 1 la_audit la_check
  check "limit check" lflat100 root.wob text
  local key want got wrong=""
  for key in "files checked:report lines" "missing:missing"; do
    want=$(fact lflat100 "${key#*:}")
    got=$(awk -F': ' -v key="${key%%:*}" '$1 == key { print $2; exit }' "$work/lflat100/audit.txt" 2>/dev/null || true)
    [ "$got" = "$want" ] || wrong+=" ${key%%:*} $got (expected $want)"
  done
  got=$(awk -F': ' '$1 == "unreferenced" { print $2; exit }' "$work/lflat100/audit.txt" 2>/dev/null || true)
  [ "$got" = 0 ] || wrong+=" unreferenced $got (expected 0)"
  if [ -z "$wrong" ]; then
    echo "sanity limit audit: the audit has the tree's counts"
  else
    echo "sanity limit audit:$wrong: WRONG"
    sane=no
  fi
  echo "flat $(fact lflat100 "names read") names: --audit . $(took la_audit), check of root.vxm $(took la_check)"
  ratio_of la_audit la_check
  verdict "$value <= 1.5" \
    "--audit <= 1.5 x the check of its root, flat $(fact lflat100 "names read"): $spread_text" \
    la_audit la_check
}

limit_pack() {
  use_trees lflat100 lbig
  # Each run writes a new copy; the last one is removed untimed before it.
  remove_copies() { rm -rf "${work:?}/$1.out"; }
  prepare=remove_copies
  lp_tool() { lrun lp_tool lbig "$bin/depcheck" --pack "$work/lp_tool.out" root.vxm; }
  lp_system() {
    lrun lp_sha lbig openssl dgst -sha256 textures/big.mip
    lrun lp_cp lbig cp -a textures/big.mip "$work/lp_system.out"
  }
  sample "$runs" 1 lp_tool lp_system
  local megabytes
  megabytes=$(($(stat -c %s "$work/lbig/textures/big.mip") >> 20))
  echo "one texture of $megabytes MiB: --pack $(took lp_tool)," \
    "openssl dgst -sha256 and cp -a $(took lp_system)"
  ratio_of lp_tool lp_system
  verdict "$value <= 1.5" \
    "--pack of one $megabytes MiB texture <= 1.5 x (openssl dgst -sha256 + cp -a of it): $spread_text" \
    lp_tool lp_sha lp_cp
  # The copy of the tree's folder holds the tree only.
  find "$work/lflat100" -mindepth 1 -maxdepth 1 ! -name root.vxm ! -name textures \
    ! -name manifest.txt -exec rm -rf {} +
  lt_tool() { lrun lt_tool lflat100 "$bin/depcheck" --pack "$work/lt_tool.out" root.vxm; }
  lt_cp() { lrun lt_cp lflat100 cp -a "$work/lflat100" "$work/lt_cp.out"; }
  sample "$slow_rounds" 0 lt_tool lt_cp
  prepare=:
  local copied tool_kernel
  copied=$(grep -c '"status": "copied"' "$work/lt_tool.out/pack.json" || true)
  # shellcheck disable=SC2086
  spread 0 ${sys_ms[lt_tool]:-}
  tool_kernel=$spread_text
  # shellcheck disable=SC2086
  spread 0 ${sys_ms[lt_cp]:-}
  echo "pack of flat $(fact lflat100 "names read"): $copied files copied in $(took lt_tool)," \
    "kernel CPU $tool_kernel ms; cp -a of the folder $(took lt_cp), kernel CPU $spread_text ms"
  # shellcheck disable=SC2046
  spread 2 $(per_round "${sys_ms[lt_tool]:-}" "${sys_ms[lt_cp]:-}")
  verdict "$value <= 1.5" \
    "--pack of flat $(fact lflat100 "names read"): kernel CPU time <= 1.5 x that of cp -a of its folder: $spread_text" \
    lt_tool lt_cp
  rm -rf "${work:?}"/l[pt]_*.out
}

section_limit() {
  begin_section limit
  echo "default job count here: $default_jobs (of $hardware_threads hardware threads);" \
    "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  local part part_started
  for part in ${limit_parts//,/ }; do
    [ -n "${limit_wanted[$part]:-}" ] || continue
    part_started=$(now)
    echo "-- limit:$part"
    "limit_$part"
    echo "(limit:$part took $(awk -v u="$(($(now) - part_started))" 'BEGIN { printf "%.0f", u / 1e6 }') s;" \
      "load average $(cut -d ' ' -f 1-3 /proc/loadavg))"
  done
  limit_tree_made=()
  end_section limit
}

started=$(now)
echo "timing $runs runs of each program per tree after a warm-up run (warm cache; median wall time)"
for section in ${all_sections//,/ }; do
  [ -n "${wanted[$section]:-}" ] && "section_$section"
done
echo
[ "$sane" = yes ] && echo "PASS  every report had the expected lines" ||
  echo "FAIL  some report did not have the expected lines"
echo "(the run took $(awk -v u="$(($(now) - started))" 'BEGIN { printf "%.0f", u / 1e6 }') s)"

if [ "${DEPCHECK_BENCH_LIST:-0}" = 1 ]; then
  echo
  "$bin/depcheck_list_benchmark"
fi
[ "$sane" = yes ]
