#!/usr/bin/env bash
# Fuzzes the plug-ins in their own clang build with sanitizers.
#   fuzz/plugins/run.sh PLUGIN [SECONDS] [extra libFuzzer flags...]
#   fuzz/plugins/run.sh --all [SECONDS]    every fuzzer (what CI runs)
#   fuzz/plugins/run.sh --check-planted    shows that a crash fails --all
#
# --all runs every fuzzer (one per plug-in, and the compound-file ones) as a
# ctest, SF_JOBS at a time (default: every core), from a fixed seed. Each
# runs for SECONDS when given; otherwise the step's budget,
# SF_FUZZ_BUDGET seconds of wall time (default 240), is shared out: each
# fuzzer gets BUDGET x JOBS / FUZZERS seconds, at least 5 and at most 60, so
# the step stays near its budget as plug-ins are added (it passes the
# budget only once there are more than BUDGET x JOBS / 5 fuzzers). Any
# finding (crash, overrun, hang over 20 s, 2 GB) fails the step.
#
# --check-planted builds, in its own folder, a test-only plug-in whose
# reader has a planted overrun beside the others, runs --all there, and
# exits 0 only when that run failed with the planted plug-in's crash.
#
# SF_FUZZ_BUILD_DIR chooses the build folder (default: build/fuzz in the
# checkout). Inputs that fail are written there as fuzz/<name>-crash-*;
# add one to the plug-in's FIXTURES once it is fixed. Needs clang and its
# libFuzzer runtime (test.sh installs them).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${SF_FUZZ_BUILD_DIR:-$root/build/fuzz}"
plugin="${1:?usage: run.sh PLUGIN|--all|--check-planted [SECONDS]}"
seconds="${2:-}"
[ $# -gt 1 ] && shift 2 || shift $#
jobs="${SF_JOBS:-$(nproc)}"
budget="${SF_FUZZ_BUDGET:-240}"

if [ "$plugin" = --check-planted ]; then
  planted="${SF_FUZZ_BUILD_DIR:-$root/build/fuzz-planted}"
  rm -f "$planted"/fuzz/fltplanted-crash-*
  log="$planted/check-planted.log"
  mkdir -p "$planted"
  if SF_FUZZ_BUILD_DIR="$planted" SF_FUZZ_PLANTED=ON "$0" --all "${seconds:-30}" >"$log" 2>&1; then
    echo "fuzz: the step passed although a plug-in has a planted crash (see $log)" >&2
    exit 1
  fi
  if ! ls "$planted"/fuzz/fltplanted-crash-* >/dev/null 2>&1 ||
     ! grep -q 'AddressSanitizer: heap-buffer-overflow' "$log"; then
    echo "fuzz: the step failed, but not on the planted crash (see $log)" >&2
    exit 1
  fi
  grep -E '^fuzz:|fuzz\.fltplanted .*Failed|ERROR: AddressSanitizer' "$log" | head -5
  echo "fuzz: the planted crash failed the step, as it should: $(ls "$planted"/fuzz/fltplanted-crash-*)"
  exit 0
fi

if ! command -v clang++ >/dev/null ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: clang and its libFuzzer runtime are needed (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
# Warnings stay errors in the gcc builds; clang's own ones must not stop a
# fuzz run, so the compiler is wrapped to add -Wno-error last; the sanitizer
# runtime is shared, so that the plug-ins and the platform library link.
mkdir -p "$build"
rt="$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")"
printf '#!/bin/sh\nexec clang++ "$@" -shared-libsan -Wl,-rpath,%s -Wno-error -Wno-unused-command-line-argument\n' \
  "$rt" > "$build/clang++-fuzz"
chmod +x "$build/clang++-fuzz"
configure() {
  CC=clang CXX="$build/clang++-fuzz" cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSF_FUZZ=ON -DSF_SANITIZE=ON -DSF_BENCH=OFF \
    -DSF_FUZZ_PLANTED="${SF_FUZZ_PLANTED:-OFF}" -DSF_FUZZ_SECONDS="$1" >/dev/null
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
if [ "$plugin" = --all ]; then
  configure "${seconds:-10}"
  cmake --build "$build" -j "$jobs" --target fuzzers
  count="$(ctest --test-dir "$build" -N -R '^fuzz\.' | grep -E '^ *Test +#[0-9]+: fuzz\.' |
           grep -vc ': fuzz\.seeds$' || true)"
  if [ -z "$seconds" ]; then
    seconds=$(( budget * jobs / (count > 0 ? count : 1) ))
    seconds=$(( seconds < 5 ? 5 : seconds > 60 ? 60 : seconds ))
    configure "$seconds"
  fi
  start=$SECONDS
  status=0
  rm -f "$build"/fuzz/*-crash-* "$build"/fuzz/*-timeout-* "$build"/fuzz/*-oom-* "$build"/fuzz/*-leak-*
  ctest --test-dir "$build" -R '^fuzz\.' -j "$jobs" --output-on-failure \
    --timeout $(( seconds + 120 )) || status=$?
  if [ $status != 0 ]; then
    # The findings last, where a log cut to its ends still shows them: each
    # failed fuzzer's report lines and the input it kept, replayed once.
    log="$build/Testing/Temporary/LastTest.log"
    for test in $(sed -n 's/^[0-9]*:fuzz\.//p' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null); do
      echo "fuzz: finding of fuzz.$test:"
      awk -v t="fuzz.$test" '$0 ~ ("Test: " t "$") {on = 1} on && /^----------------------------------------------------------$/ && seen++ {on = 0}
           on && /ERROR|SUMMARY|robustness:|protocol:|hang|out-of-memory|Test unit written|#[0-9]+ 0x/' "$log" | head -40 || true
      for input in "$build/fuzz/$test"-*; do
        [ -f "$input" ] || continue
        echo "fuzz: $input ($(wc -c < "$input") bytes, hex: $(head -c 96 "$input" | od -An -tx1 | tr -d '\n' | tr -s ' '))"
        echo "fuzz: replayed:"
        "$build/fuzz/fuzz_$test" -timeout=20 -rss_limit_mb=2048 "$input" 2>&1 | tail -25 || true
      done
    done
  fi
  echo "fuzz: $count fuzzers ran, $seconds s each, $jobs at a time: $(( SECONDS - start )) s$(
    [ $status = 0 ] || echo '; FAILED (see above)')"
  exit $status
fi
cmake_seconds="${seconds:-60}"
configure "$cmake_seconds"
cmake --build "$build" -j "$jobs" --target "fuzz_$plugin"
cd "$build/fuzz"
exec "./fuzz_$plugin" -max_total_time="$cmake_seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/fuzz/$plugin-" -print_final_stats=1 "$@" "corpus/$plugin" "seeds/$plugin"
