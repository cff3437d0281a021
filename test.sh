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
# Each plug-in's fuzzer for a few seconds on its fixtures (skipped without
# clang's libFuzzer).
"$root/fuzz/plugins/run.sh" --all 10
