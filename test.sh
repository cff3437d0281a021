#!/usr/bin/env bash
# Builds (release and sanitizer builds) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# SF_JOBS limits the build and test jobs (default: every core).
jobs="${SF_JOBS:-$(nproc)}"

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
# The drawing tests check their SVG with xmllint and render it with rsvg-convert.
command -v xmllint >/dev/null || need+=(libxml2-utils)
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
# The fuzz step: clang and its libFuzzer and sanitizer runtimes.
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq "${need[@]}"
  else
    echo "missing: ${need[*]}" >&2
    exit 1
  fi
fi

run() {
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

run "$root/build/release" -DCMAKE_BUILD_TYPE=Release
run "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DSF_SANITIZE=ON -DSF_BENCH=OFF
# Every fuzzer (each plug-in's and the compound-file ones) within the fuzz
# step's budget (see fuzz/plugins/run.sh); a finding fails the run.
SF_JOBS="$jobs" "$root/fuzz/plugins/run.sh" --all
