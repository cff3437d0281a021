#!/usr/bin/env bash
# Compares the pictures sfview assembles from PCX, DCX and GIF files with
# netpbm's (developers only, never run by CI), every section of a file:
#   *.pcx   pcxtoppm
#   *.dcx   pcxtoppm on each page, cut out of the file by its page table
#   *.gif   giftopnm -image=all, split with pnmsplit
#
#   tools/pcx_gif_peer.sh [-b BUILD] [-t TOL] FILE ...
#
# One line per picture: "same", "DIFFERS (imgcmp's words)", "refused by
# sfview (...)" or "peer failed (...)". Exit status 1 when any differs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
tol=0
while getopts "b:t:" opt; do
  case "$opt" in
    b) build="$OPTARG" ;;
    t) tol="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# The pages of a DCX file as page-001.pcx ... in DIR.
split_dcx() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
offsets = []
for k in range(1023):
    at = 4 + 4 * k
    if at + 4 > len(data): break
    (o,) = struct.unpack_from('<I', data, at)
    if o == 0: break
    offsets.append(o)
for k, o in enumerate(offsets):
    end = offsets[k + 1] if k + 1 < len(offsets) else len(data)
    open('%s/page-%03d.pcx' % (sys.argv[2], k + 1), 'wb').write(data[o:end])
PY
}

for file in "$@"; do
  name="$(basename "$file")"
  rm -rf "$work/ours" "$work/peer"
  mkdir -p "$work/peer"
  if ! "$build/sfview" --image-out "$work/ours" --image-format pnm -- "$file" >/dev/null 2>"$work/err"; then
    echo "$name: refused by sfview ($(tail -1 "$work/err"))"
    continue
  fi
  case "${name,,}" in
    *.pcx) pcxtoppm "$file" >"$work/peer/001.pnm" 2>"$work/peer.err" || { echo "$name: peer failed ($(tail -1 "$work/peer.err"))"; continue; } ;;
    *.dcx)
      split_dcx "$file" "$work/peer"
      for page in "$work/peer"/page-*.pcx; do
        [ -e "$page" ] || continue
        n="${page##*page-}"
        pcxtoppm "$page" >"$work/peer/${n%.pcx}.pnm" 2>"$work/peer.err" || echo "$name page ${n%.pcx}: peer failed ($(tail -1 "$work/peer.err"))"
      done ;;
    *.gif)
      if ! giftopnm -image=all "$file" >"$work/all.pnm" 2>"$work/peer.err"; then
        echo "$name: peer failed ($(tail -1 "$work/peer.err"))"
      fi
      (cd "$work/peer" && pnmsplit "$work/all.pnm" "%d.pnm" 2>/dev/null)
      for f in "$work/peer"/[0-9]*.pnm; do
        [ -e "$f" ] || continue
        b="$(basename "$f" .pnm)"
        mv "$f" "$work/peer/$(printf %03d $((b + 1))).pnm"
      done ;;
    *) echo "$name: no peer for this name"; continue ;;
  esac
  for ours in "$work/ours"/*; do
    [ -e "$ours" ] || { echo "$name: refused by sfview (no picture)"; break; }
    n="$(basename "$ours")"
    n="${n%.*}"
    peer="$work/peer/$n.pnm"
    if [ ! -s "$peer" ]; then
      echo "$name #$n: no picture from the peer"
      continue
    fi
    if out="$("$build/imgcmp" "$ours" "$peer" "$tol" 2>&1)"; then
      echo "$name #$n: same"
    else
      echo "$name #$n: DIFFERS ($out)"
      status=1
    fi
  done
done
exit $status
