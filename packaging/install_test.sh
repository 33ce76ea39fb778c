#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR WITH_MANUAL
# Installs BUILD_DIR with a prefix under a DESTDIR and checks that every file
# lands under DESTDIR/PREFIX where it belongs, and nothing anywhere else,
# and that the installed program runs.
set -uo pipefail
cmake=$1 build=$2 with_manual=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
prefix=/opt/depcheck-test
DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
root=$destdir$prefix
wanted=(bin/depcheck share/bash-completion/completions/depcheck share/doc/depcheck/README.md
        share/doc/depcheck/LICENSE share/doc/depcheck/docs/html-report.png)
# The reference pages the README links to, beside it as in the sources.
for page in options reports json audit pack hints baselines ci careful windows performance; do
  wanted+=(share/doc/depcheck/docs/$page.md)
done
[[ $with_manual == ON ]] && wanted+=(share/man/man1/depcheck.1)
for file in "${wanted[@]}"; do
  [[ -f $root/$file ]] || fail "no $prefix/$file"
done
stray=$(cd "$destdir" && find . -type f ! -path ".$prefix/*")
[[ -z $stray ]] || fail "installed outside the prefix: $stray"
# The first line is the version alone; a second one may name the commit.
version=$("$root/bin/depcheck" --version) || fail "the installed program does not run"
pattern=$'^depcheck [0-9]+\\.[0-9]+\\.[0-9]+(\nbuilt from commit [0-9a-f]{12}(-modified)?)?$'
[[ $version =~ $pattern ]] || fail "--version says '$version'"

[[ $failures -eq 0 ]] && echo "install: all checks passed"
exit $((failures > 0))
