#!/usr/bin/env bash
# Fuzzes one plug-in for a while, in its own clang build with sanitizers.
#   fuzz/plugins/run.sh PLUGIN [SECONDS] [extra libFuzzer flags...]
#   fuzz/plugins/run.sh --all [SECONDS]     each plug-in in turn (CI: 10 s each)
# SF_FUZZ_BUILD_DIR chooses the build folder (default: build/fuzz in the
# checkout). Inputs that fail are written there as <plugin>-crash-*; add
# one to the plug-in's FIXTURES once it is fixed. Exits 0 without clang's
# libFuzzer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${SF_FUZZ_BUILD_DIR:-$root/build/fuzz}"
plugin="${1:?usage: run.sh PLUGIN|--all [SECONDS]}"
seconds="${2:-60}"
[ $# -gt 1 ] && shift 2 || shift $#

if ! command -v clang++ >/dev/null ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: clang's libFuzzer is not installed; skipped"
  exit 0
fi
# Warnings stay errors in the gcc builds; clang's own ones must not stop a
# fuzz run, so the compiler is wrapped to add -Wno-error last; the sanitizer
# runtime is shared, so that the plug-ins and the platform library link.
mkdir -p "$build"
rt="$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")"
printf '#!/bin/sh\nexec clang++ "$@" -shared-libsan -Wl,-rpath,%s -Wno-error -Wno-unused-command-line-argument\n' \
  "$rt" > "$build/clang++-fuzz"
chmod +x "$build/clang++-fuzz"
CC=clang CXX="$build/clang++-fuzz" cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSF_FUZZ=ON -DSF_SANITIZE=ON -DSF_BENCH=OFF \
  -DSF_FUZZ_SECONDS="$seconds" >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
if [ "$plugin" = --all ]; then
  cmake --build "$build" --target fuzzers
  ctest --test-dir "$build" -R '^fuzz\.' -j "$(nproc)" --output-on-failure
else
  cmake --build "$build" --target "fuzz_$plugin"
  cd "$build/fuzz"
  exec "./fuzz_$plugin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/fuzz/$plugin-" -print_final_stats=1 "$@" "corpus/$plugin" "seeds/$plugin"
fi
