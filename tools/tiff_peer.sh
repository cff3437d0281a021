#!/usr/bin/env bash
# Compares the pictures sfview assembles from TIFF files with netpbm's
# tifftopnm (developers only, never run by CI). Every image of a file is
# compared: tifftopnm writes them one after the other (split with
# pamsplit), sfview one file per section.
#
#   tools/tiff_peer.sh [-b BUILD] FILE ...
#
# One line per image: "same", "DIFFERS (imgcmp's words)", "ended with a
# report" (sfview delivered no picture for it) or "peer failed (...)".
# Exit status 1 when any differs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
while getopts "b:" opt; do
  case "$opt" in
    b) build="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for file in "$@"; do
  name="$(basename "$file")"
  rm -rf "$work/ours" "$work/peer"
  mkdir -p "$work/peer"
  "$build/sfview" --image-out "$work/ours" --image-format pnm -- "$file" >/dev/null 2>"$work/err"
  if ! tifftopnm "$file" >"$work/peer.pnm" 2>"$work/peer.err"; then
    echo "$name: peer failed ($(grep -v 'writing' "$work/peer.err" | tail -1))"
  fi
  (cd "$work/peer" && pamsplit "$work/peer.pnm" 2>/dev/null)
  n=0
  for peer in $(ls "$work/peer" 2>/dev/null | sort -V); do
    n=$((n + 1))
    ours="$(ls "$work/ours"/$(printf %03d $n).* 2>/dev/null | head -1)"
    if [ -z "$ours" ] || grep -q "image $(printf %03d $n):.*incomplete" "$work/err"; then
      echo "$name#$n: ended with a report"
    elif out="$("$build/imgcmp" "$ours" "$work/peer/$peer" 0 2>&1)"; then
      echo "$name#$n: same"
    else
      echo "$name#$n: DIFFERS ($out)"
      status=1
    fi
  done
done
exit $status
