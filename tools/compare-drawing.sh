#!/usr/bin/env bash
# Compares the drawing sfview writes of a file (its NNN.svg) with the
# picture another program makes of the same file. For developers'
# comparisons by hand, never run by CI; no other program's output of a
# corpus file is committed.
#
#   tools/compare-drawing.sh [-n NNN] [-b BUILD] [-o OPTIONS] [-a P] [-k DIR]
#                            [-e ENCODING] [-f FILTER] [-F FILTER] FILE -- PROGRAM [ARG ...]
#
# The words OUT and FILE in PROGRAM ARG ... are replaced by the path the
# program is to write and by the document. Without OUT, what it writes to
# standard output is taken, or else the one picture it leaves in its
# folder (it runs in a scratch folder of its own). SVG is rasterised with
# rsvg-convert on white at 1024 pixels across; PNG and PNM are taken as
# they are. The two pictures are compared by `imgcmp --trim --cell 8
# --allow P` (P default 2) and the diff image is kept as DIR/diff.png
# (DIR default: a new scratch folder, named at the end) beside both
# pictures. A missing PROGRAM is installed with apt-get when run as root.
#
# -e ENCODING: the peer's SVG carries text in this encoding although it
# declares none (wmf2svg copies the document's bytes: -e cp1252); it is
# converted to UTF-8 before rasterising, dropping bytes the encoding
# lacks. -f FILTER: a shell command that the peer's SVG passes through
# (standard input to output) after that, to take out a known fault of the
# peer and see what differs besides it; the result is kept as
# DIR/peer.svg. -F FILTER: the same for our drawing (DIR/ours.svg), for
# instance to draw our pens as thin as the peer's.
#
# Peers: wmf2svg -o OUT FILE (libwmf-bin), hp2xx -q -m svg -f OUT FILE
# (hp2xx), wpg2svg FILE (libwpg-tools), soffice --headless --convert-to svg
# FILE (libreoffice-impress).
#
# Exit status: imgcmp's (0 the same, 1 different), 2 when a program fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
section=001
build="$root/build/release"
options=""
allow=2
keep=""
encoding=""
filter=""
our_filter=""
while getopts "n:b:o:a:k:e:f:F:" opt; do
  case "$opt" in
    n) section="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) options="$OPTARG" ;;
    a) allow="$OPTARG" ;;
    k) keep="$OPTARG" ;;
    e) encoding="$OPTARG" ;;
    f) filter="$OPTARG" ;;
    F) our_filter="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ] || [ "$2" != "--" ]; then
  echo "usage: $0 [-n NNN] [-b BUILD] [-o OPTIONS] [-a P] [-k DIR] [-e ENCODING] [-f FILTER] [-F FILTER] FILE -- PROGRAM [ARG ...]" >&2
  exit 2
fi
file="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift 2
work="${keep:-$(mktemp -d)}"
mkdir -p "$work/ours" "$work/peer"

package_of() {
  case "$1" in
    wmf2svg | wmf2gd | wmf2eps) echo libwmf-bin ;;
    hp2xx) echo hp2xx ;;
    wpg2svg | wpg2raw) echo libwpg-tools ;;
    soffice | libreoffice) echo libreoffice-impress ;;
    rsvg-convert) echo librsvg2-bin ;;
    *) echo "" ;;
  esac
}
need() {
  command -v "$1" >/dev/null && return 0
  local package
  package="$(package_of "$1")"
  if [ -n "$package" ] && [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq "$package" >/dev/null
  fi
  command -v "$1" >/dev/null || { echo "$1 is not installed${package:+ (package $package)}" >&2; exit 2; }
}
need "$1"
need rsvg-convert

# Ours.
# shellcheck disable=SC2086
if ! "$build/sfview" $options --image-out "$work/ours" -- "$file" >/dev/null 2>"$work/sfview.err"; then
  cat "$work/sfview.err" >&2
  exit 2
fi
if [ ! -f "$work/ours/$section.svg" ]; then
  echo "$file: no drawing $section" >&2
  cat "$work/sfview.err" >&2
  exit 2
fi
ours="$work/ours/$section.svg"
if [ -n "$our_filter" ]; then
  sh -c "$our_filter" <"$ours" >"$work/ours.svg" || { echo "the filter failed" >&2; exit 2; }
  ours="$work/ours.svg"
fi
rsvg-convert -b white -w 1024 -o "$work/ours.png" "$ours"

# The peer's, with OUT and FILE replaced.
out="$work/peer/out.svg"
wrote_out=0
command=()
for word in "$@"; do
  case "$word" in
    OUT) command+=("$out"); wrote_out=1 ;;
    FILE) command+=("$file") ;;
    *) command+=("$word") ;;
  esac
done
if ! (cd "$work/peer" && "${command[@]}") >"$work/peer.stdout" 2>"$work/peer.err"; then
  echo "$1 failed on $file:" >&2
  cat "$work/peer.err" >&2
  exit 2
fi
if [ "$wrote_out" = 1 ]; then
  theirs="$out"
elif [ -s "$work/peer.stdout" ]; then
  theirs="$work/peer.stdout"
else
  mapfile -t left < <(find "$work/peer" -maxdepth 1 -type f)
  if [ "${#left[@]}" != 1 ]; then
    echo "$1 left ${#left[@]} files in $work/peer: give OUT" >&2
    exit 2
  fi
  theirs="${left[0]}"
fi
[ -s "$theirs" ] || { echo "$1 wrote nothing" >&2; exit 2; }
case "$(head -c 256 "$theirs" | tr -d '\0')" in
  *"<svg"* | *"<?xml"*)
    if [ -n "$encoding" ] || [ -n "$filter" ]; then
      cp "$theirs" "$work/peer.svg"
      if [ -n "$encoding" ]; then
        iconv -c -f "$encoding" -t UTF-8 "$work/peer.svg" >"$work/peer.svg.new" || true
        mv "$work/peer.svg.new" "$work/peer.svg"
      fi
      if [ -n "$filter" ]; then
        sh -c "$filter" <"$work/peer.svg" >"$work/peer.svg.new" || { echo "the filter failed" >&2; exit 2; }
        mv "$work/peer.svg.new" "$work/peer.svg"
      fi
      theirs="$work/peer.svg"
    fi
    rsvg-convert -b white -w 1024 -o "$work/peer.png" "$theirs" ;;
  *) cp "$theirs" "$work/peer.png" ;;  # PNG or PNM: imgcmp reads both
esac

status=0
"$build/imgcmp" --trim --cell 8 --allow "$allow" --diff "$work/diff.png" "$work/ours.png" "$work/peer.png" || status=$?
echo "pictures and diff in $work (ours.png, peer.png, diff.png)"
exit "$status"
