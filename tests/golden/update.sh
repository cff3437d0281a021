#!/bin/sh
# Writes the golden traces again from what the plug-ins give now, for an
# intended output change (say why in the commit). CI never runs this.
#
#   tests/golden/update.sh [BUILD_DIR] [PLUGIN...]
#
# BUILD_DIR defaults to build/release; without PLUGIN every plug-in's traces
# are written. Traces of documents no longer listed are removed, but only
# when the corpus folder is present (else its traces are kept as they are).
# Review the change with `git diff --stat tests/golden` after.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
[ $# -gt 0 ] && shift
cmake --build "$build" --target golden_tests -j"${SF_JOBS:-4}"
corpus=$(sed -n 's/^SF_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")

plugins="$*"
[ -n "$plugins" ] || plugins=$(cd "$here" && for d in */cases.txt; do dirname "$d"; done)
filter=
for p in $plugins; do
  [ -f "$here/$p/cases.txt" ] || { echo "update.sh: no tests/golden/$p/cases.txt" >&2; exit 2; }
  if [ -d "$corpus" ]; then
    rm -f "$here/$p"/*.trace
  fi
  filter="$filter${filter:+:}*/Golden.TraceIsUnchanged/${p}_*"
done
[ -d "$corpus" ] || echo "update.sh: no corpus at $corpus: stale traces are kept" >&2
SF_GOLDEN_UPDATE=1 "$build/tests/golden/golden_tests" --gtest_filter="$filter" --gtest_brief=1
git -C "$root" status --short -- tests/golden
