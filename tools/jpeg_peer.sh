#!/usr/bin/env bash
# Compares the pictures sfview assembles from JPEG files with libjpeg's
# djpeg (-dct int -nosmooth, the same integer transform and upsampling by
# replication), allowing 1 per component for the colour conversion's
# rounding (developers only, never run by CI).
#
#   tools/jpeg_peer.sh [-b BUILD] FILE ...
#
# One line per file: "same (within 1)", "DIFFERS (imgcmp's words)",
# "refused (sfview's words)", "ended with a report" or "peer failed (...)".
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
  rm -rf "$work/ours"
  "$build/sfview" --image-out "$work/ours" --image-format pnm -- "$file" >/dev/null 2>"$work/err"
  ours="$(ls "$work/ours"/001.* 2>/dev/null | head -1)"
  if ! djpeg -dct int -nosmooth -pnm "$file" >"$work/peer.pnm" 2>"$work/peer.err" || [ ! -s "$work/peer.pnm" ]; then
    peer="peer failed ($(tail -1 "$work/peer.err"))"
  else
    peer=""
  fi
  if [ -z "$ours" ]; then
    echo "$name: refused ($(tail -1 "$work/err"))${peer:+; $peer}"
  elif grep -q "incomplete" "$work/err"; then
    echo "$name: ended with a report ($(grep -m1 incomplete "$work/err"))${peer:+; $peer}"
  elif [ -n "$peer" ]; then
    echo "$name: $peer"
  elif out="$("$build/imgcmp" "$ours" "$work/peer.pnm" 1 2>&1)"; then
    echo "$name: same (within 1)"
  else
    echo "$name: DIFFERS ($out)"
    status=1
  fi
done
exit $status
