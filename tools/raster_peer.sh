#!/usr/bin/env bash
# Compares the pictures sfview assembles from TARGA, MacPaint and GEM IMG
# files with netpbm's (developers only, never run by CI):
#   *.tga          tgatoppm (within 1 per component with -t 1: 5-bit
#                  colours are widened by c x 255 / 31, which truncates)
#   *.mac, *.pntg  macptopbm (-extraskip 128 behind a MacBinary header)
#   *.img          gemtopnm
#
#   tools/raster_peer.sh [-b BUILD] [-t TOL] [-o "sfview options"] FILE ...
#
# One line per file: "same", "DIFFERS (imgcmp's words)", "refused by
# sfview (...)" or "peer failed (...)". Exit status 1 when any differs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
tol=0
options=""
while getopts "b:t:o:" opt; do
  case "$opt" in
    b) build="$OPTARG" ;;
    t) tol="$OPTARG" ;;
    o) options="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for file in "$@"; do
  name="$(basename "$file")"
  case "${name,,}" in
    *.tga) peer=(tgatoppm) ;;
    *.mac | *.pntg)
      # behind a MacBinary header (file type at 65) the peer must be told
      if cmp -s -i 65:0 -n 4 "$file" <(printf PNTG); then
        peer=(macptopbm -extraskip 128)
      else
        peer=(macptopbm)
      fi ;;
    *.img) peer=(gemtopnm) ;;
    *) echo "$name: no peer for this name"; continue ;;
  esac
  rm -rf "$work/ours"
  # shellcheck disable=SC2086
  if ! "$build/sfview" $options --image-out "$work/ours" --image-format pnm -- "$file" >/dev/null 2>"$work/err"; then
    echo "$name: refused by sfview ($(tail -1 "$work/err"))"
    continue
  fi
  ours="$(ls "$work/ours"/001.* 2>/dev/null | head -1)"
  if [ -z "$ours" ]; then
    echo "$name: refused by sfview (no picture)"
    continue
  fi
  if ! "${peer[@]}" "$file" >"$work/peer.pnm" 2>"$work/peer.err"; then
    echo "$name: peer failed ($(tail -1 "$work/peer.err"))"
    continue
  fi
  if out="$("$build/imgcmp" "$ours" "$work/peer.pnm" "$tol" 2>&1)"; then
    echo "$name: same"
  else
    echo "$name: DIFFERS ($out)"
    status=1
  fi
done
exit $status
