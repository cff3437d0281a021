#!/usr/bin/env bash
# Builds the host compound fuzz target with clang (CMake, SF_FUZZ) in its own
# folder and runs it for N seconds (default 20) on seeds made by the fixture
# writer.
#   fuzz/compound_host/run.sh [SECONDS] [extra libFuzzer flags...]
# SF_FUZZ_BUILD_DIR chooses the folder (default: build-fuzz-compound-host in
# the checkout). Crashes are written there as crash-*.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-20}"
[ $# -gt 0 ] && shift
build="${SF_FUZZ_BUILD_DIR:-$root/build-fuzz-compound-host}"
mkdir -p "$build/seeds" "$build/corpus"

CC="${CC_FUZZ:-clang}" CXX="${CXX_FUZZ:-clang++}" cmake -S "$root" -B "$build/cmake" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSF_FUZZ=ON -DSF_BENCH=OFF >/dev/null
ninja -C "$build/cmake" fuzz_compound_host compound_fuzz_seeds >/dev/null
"$build/cmake/fuzz/compound/compound_fuzz_seeds" "$build/seeds"

cd "$build"
exec "$build/cmake/fuzz/compound_host/fuzz_compound_host" -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/" -print_final_stats=1 "$@" corpus seeds
