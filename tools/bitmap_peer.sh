#!/usr/bin/env bash
# Compares the pictures sfview assembles from bitmaps, icons and cursors
# with other readers' (developers only, never run by CI):
#   bitmaps   netpbm's bmptopnm, or ImageMagick's `convert FILE ppm:-`
#             with -m (16-bit pixels, RLE with deltas and end codes)
#   icons     icoutils' `icotool -x`, each PNG read by
#             `pngtopam -mix -background=white` (1 and 4 bits) or
#             `pngtopam` without its alpha (8 bits and more)
#
#   tools/bitmap_peer.sh [-b BUILD] [-m] FILE ...
#
# One line per picture: "same", "DIFFERS (imgcmp's words)", "refused by
# sfview" or "peer failed". Exit status 1 when any picture differs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
magick=0
# (the packaged program, not a stand-in earlier on the PATH)
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
while getopts "b:m" opt; do
  case "$opt" in
    b) build="$OPTARG" ;;
    m) magick=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
verdict() {  # name ours theirs
  local out
  if out="$("$build/imgcmp" "$2" "$3" 2>&1)"; then
    echo "$1: same"
  else
    echo "$1: DIFFERS ($out)"
    status=1
  fi
}
for file in "$@"; do
  name="$(basename "$file")"
  rm -rf "$work/ours" "$work/peer"
  mkdir -p "$work/peer"
  if ! "$build/sfview" --image-out "$work/ours" --image-format pnm -- "$file" >/dev/null 2>"$work/err"; then
    echo "$name: refused by sfview ($(tail -1 "$work/err"))"
    continue
  fi
  mapfile -t ours < <(ls "$work/ours" 2>/dev/null | sort)
  if [ "${#ours[@]}" -eq 0 ]; then
    echo "$name: refused by sfview (no picture)"
    continue
  fi
  case "${name,,}" in
    *.ico | *.cur)
      if ! icotool -x -o "$work/peer" "$file" 2>/dev/null; then
        echo "$name: peer failed"
        continue
      fi
      # icotool names each image by its index (from 1), size and depth;
      # the PNG images sfview passes over are dropped here too.
      count=$(od -An -tu2 -j4 -N2 "$file" | tr -d ' ')
      png_images=" "
      for ((e = 0; e < count; ++e)); do
        at=$(od -An -tu4 -j$((6 + 16 * e + 12)) -N4 "$file" | tr -d ' ')
        [ -n "$at" ] && [ "$(od -An -tx1 -j"$at" -N4 "$file" | tr -d ' ')" = "89504e47" ] &&
          png_images+="$((e + 1)) "
      done
      mapfile -t theirs < <(ls "$work/peer" | sort -t_ -k2,2n)
      i=0
      for png in "${theirs[@]}"; do
        depth="$(echo "$png" | sed -n 's/.*x\([0-9]*\)\.png$/\1/p')"
        index="$(echo "$png" | sed -n 's/.*_\([0-9]*\)_[0-9]*x[0-9]*x[0-9]*\.png$/\1/p')"
        [ -z "$depth" ] && continue
        [[ "$png_images" == *" $index "* ]] && continue
        if [ "$depth" -le 4 ]; then
          pngtopam -mix -background=white "$work/peer/$png" > "$work/peer/$i.pam" 2>/dev/null
        else
          pngtopam "$work/peer/$png" > "$work/peer/$i.pam" 2>/dev/null
        fi
        pamtopnm < "$work/peer/$i.pam" > "$work/peer/$i.pnm" 2>/dev/null || cp "$work/peer/$i.pam" "$work/peer/$i.pnm"
        i=$((i + 1))
      done
      n=0
      for ((k = 0; k < ${#ours[@]}; ++k)); do
        [ -f "$work/peer/$n.pnm" ] || break
        verdict "$name image $((k + 1))" "$work/ours/${ours[$k]}" "$work/peer/$n.pnm"
        n=$((n + 1))
      done
      ;;
    *)
      if [ "$magick" -eq 1 ]; then
        "$convert" "$file" ppm:- > "$work/peer/p.pnm" 2>/dev/null
      else
        bmptopnm "$file" > "$work/peer/p.pnm" 2>/dev/null
      fi
      if [ ! -s "$work/peer/p.pnm" ]; then
        echo "$name: peer failed"
        continue
      fi
      verdict "$name" "$work/ours/${ours[0]}" "$work/peer/p.pnm"
      ;;
  esac
done
exit $status
