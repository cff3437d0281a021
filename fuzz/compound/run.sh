#!/usr/bin/env bash
# Builds the compound-file fuzz target with clang in its own folder and runs it for
# N seconds (default 20) on seeds made by the fixture writer.
#   fuzz/compound/run.sh [SECONDS] [extra libFuzzer flags...]
# SF_FUZZ_BUILD_DIR chooses the folder (default: build-fuzz-compound in the checkout).
# Crashes are written there as crash-*; the corpus it grows is kept in corpus/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-20}"
[ $# -gt 0 ] && shift
build="${SF_FUZZ_BUILD_DIR:-$root/build-fuzz-compound}"
mkdir -p "$build/seeds" "$build/corpus"

cxx="${CXX_FUZZ:-clang++}"
common=(-std=c++20 -g -O1 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror
        -I"$root/host/compound/include")
lib=("$root"/host/compound/byte_source.cpp "$root"/host/compound/compound_file.cpp)

"$cxx" "${common[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  "$here/fuzz_compound.cpp" "${lib[@]}" -o "$build/fuzz_compound"
"$cxx" "${common[@]}" -I"$root/tests/compound/writer" \
  "$here/make_seeds.cpp" "$root/tests/compound/writer/cfb_writer.cpp" -o "$build/make_seeds"
"$build/make_seeds" "$build/seeds"

cd "$build"
exec ./fuzz_compound -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" -print_final_stats=1 "$@" corpus seeds
