#!/usr/bin/env bash
# sfview on Windows Western plain text against iconv converting the same
# file: RUNS paired runs (sfview, then iconv, output to /dev/null), each
# pair's ratio of wall times, and the median ratio; also the peak memory
# of sfview. Not run by CI.
#   bench/plaintext/vs_iconv.sh [BUILD_DIR] [MB] [RUNS]   (build/release, 50, 21)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
mb="${2:-50}"
runs="${3:-21}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/sf-plain.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
text="$scratch/western.txt"
"$build/bench/host/host_bench" --write-sample "$scratch/sample.txt"  # 100 MB of CP1252 lines
head -c "$((mb << 20))" "$scratch/sample.txt" > "$text"
rm "$scratch/sample.txt"

now() { date +%s%N; }
ratios=()
for ((i = 0; i <= runs; ++i)); do  # the first pair warms up
  a=$(now); "$build/sfview" --type 4005 "$text" > /dev/null; b=$(now)
  iconv -f CP1252 -t UTF-8 "$text" > /dev/null; c=$(now)
  [ "$i" = 0 ] && continue
  ratios+=("$(awk -v s=$((b - a)) -v v=$((c - b)) 'BEGIN { printf "%.3f %.3f %.3f\n", s / v, s / 1e9, v / 1e9 }')")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk -v n="$runs" -v mb="$mb" '
  { r[NR] = $1; s[NR] = $2; v[NR] = $3 }
  END {
    m = int((n + 1) / 2)
    printf "%d MB Windows Western text, %d paired runs: sfview / iconv wall time, median %.2f (min %.2f, max %.2f)\n", mb, n, r[m], r[1], r[n]
    printf "median pair: sfview %.3f s, iconv %.3f s\n", s[m], v[m]
  }'
kb="$( (/usr/bin/time -v "$build/sfview" --type 4005 "$text" > /dev/null) 2>&1 |
       sed -n 's/.*Maximum resident set size (kbytes): //p')"
echo "sfview peak resident memory: $((kb / 1024)) MiB"
