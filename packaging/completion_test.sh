#!/usr/bin/env bash
# completion_test.sh TOOL COMPLETION_FILE
# Loads the bash completion into a plain bash (no bash-completion package
# needed) and completes command lines for TOOL. The options and --format
# values it offers must be ones TOOL accepts, so a change to the program's
# options that the completion misreads fails here.
set -uo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$2" || { echo "the completion file does not load"; exit 1; }
failures=0

# complete WORD...: the replies for the command line "TOOL WORD...", the
# last word being the one completed, sorted, on one line.
complete_line() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _depcheck
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local label=$1 wanted=$2
  shift 2
  local got
  got=$(complete_line "$@")
  if [[ $got != "$wanted" ]]; then
    echo "FAIL $label: completing '$*' gave '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/art" "$tree/art/sub"
touch "$tree/art/a.vxm" "$tree/art/B.VXM" "$tree/art/c.Vxm" "$tree/art/d.mip" "$tree/art/e.wob"
cd "$tree"

expect "a long option" "--format" --for
expect "a short option" "-o" -o
expect "format values" "github html json junit paths sarif text tree" --format ""
expect "a format value" "sarif" --format s
expect "--color values" "always auto" --color a
expect "--format=VALUE" "json junit" --format = j
expect "models in any case, and folders" "art/B.VXM art/a.vxm art/c.Vxm art/sub" art/
expect "a model after --" "art/B.VXM art/a.vxm art/c.Vxm art/sub" -- art/
expect "any file for -o" "art/B.VXM art/a.vxm art/c.Vxm art/d.mip art/e.wob art/sub" -o art/
expect "nothing after the model" "" --verbose art/a.vxm ""
expect "a model after an option's value" "art/B.VXM art/a.vxm art/c.Vxm art/sub" -o out.wob art/

# Options still to come in --help get their kind of value: folders for the
# tree options, files for lists, and whatever a value name says otherwise.
real_tool=$tool
tool=$tree/future-depcheck
cat >"$tool" <<'HELP'
#!/bin/sh
cat <<'TEXT'
Options:
      --audit DIR       audit a folder
      --keep-from FILE  keep names listed in FILE
  -j, --jobs N          run N checks at once
      --cache-dir=DIR   keep listings in DIR
TEXT
HELP
chmod +x "$tool"
expect "a folder for --audit" "art/sub" --audit art/
expect "a file for --keep-from" "art/B.VXM art/a.vxm art/c.Vxm art/d.mip art/e.wob art/sub" --keep-from art/
expect "nothing for a number" "" -j ""
expect "a folder for a value named DIR" "art/sub" --cache-dir = art/
tool=$real_tool

# Every option offered is one the program takes (with a value when --help
# names one), and every format offered is one it accepts: an accepted
# option before --version still ends in the version.
options=$(_depcheck_options "$tool")
[[ -n $options ]] || { echo "FAIL: no option read from --help"; failures=$((failures + 1)); }
while IFS=$'\t' read -r option value; do
  [[ -z $option ]] && continue
  args=("$option")
  case $value in
    "") ;;
    N) args+=(1) ;;
    WHEN) args+=(auto) ;;
    *) args+=(text) ;;
  esac
  if ! "$tool" "${args[@]}" --version >/dev/null 2>&1; then
    echo "FAIL: '$option' from --help is not taken by the program"
    failures=$((failures + 1))
  fi
done <<<"$options"
formats=$(_depcheck_formats "$tool")
[[ -n $formats ]] || { echo "FAIL: no --format value read from --help"; failures=$((failures + 1)); }
for format in $formats; do
  if ! "$tool" --format "$format" --version >/dev/null 2>&1; then
    echo "FAIL: --format '$format' from --help is refused by the program"
    failures=$((failures + 1))
  fi
done
if "$tool" --format no-such-format --version >/dev/null 2>&1; then
  echo "FAIL: the program takes any --format, so the check above proves nothing"
  failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] && echo "completion: all checks passed"
exit $((failures > 0))
