#!/usr/bin/env bash
# manual_test.sh TOOL MANUAL
# The manual page renders with man without a warning, has its sections, and
# is the page of this build: its version and every option of TOOL --help.
set -uo pipefail
tool=$1 manual=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>"$errors")
[[ -s $errors ]] && fail "man warns: $(cat "$errors")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS REPORTS "FILE FORMAT" "EXIT STATUS" EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -qx "$section" <<<"$page" || fail "no section $section"
done
version=$("$tool" --version | head -n 1)
grep -q "^${version} " <<<"$page" || fail "the page is not of '$version'"
for option in $("$tool" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
  grep -qF -- "$option" <<<"$page" || fail "no $option in the page"
done

[[ $failures -eq 0 ]] && echo "manual: all checks passed"
exit $((failures > 0))
