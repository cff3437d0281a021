#!/usr/bin/env bash
# Compares the picture sfview assembles from a raster file with the one
# another program makes of it (netpbm's bmptopnm, giftopnm, tifftopnm ...).
# For developers' comparisons, never run by CI: the other program need not
# be installed.
#
#   tools/compare-images.sh [-t TOL] [-n NNN] [-b BUILD] [-o OPTIONS] FILE -- PROGRAM [ARG ...]
#
# PROGRAM ARG ... FILE must write a PNM or PNG picture to standard output;
# it is compared with section NNN's picture (default 001) within TOL per
# component (default 0) by imgcmp. BUILD is the build folder that holds
# sfview and imgcmp (default build/release). Exit status: imgcmp's (0 the
# same, 1 different, 2 unreadable), or 2 when a program fails. OPTIONS are
# more options for sfview, split as words (-o "--type 1500").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tol=0
section=001
build="$root/build/release"
options=""
while getopts "t:n:b:o:" opt; do
  case "$opt" in
    t) tol="$OPTARG" ;;
    n) section="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) options="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ] || [ "$2" != "--" ]; then
  echo "usage: $0 [-t TOL] [-n NNN] [-b BUILD] [-o OPTIONS] FILE -- PROGRAM [ARG ...]" >&2
  exit 2
fi
file="$1"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
if ! "$build/sfview" $options --image-out "$work/ours" -- "$file" >/dev/null 2>"$work/sfview.err"; then
  cat "$work/sfview.err" >&2
  exit 2
fi
ours="$(ls "$work/ours/$section".* 2>/dev/null | head -n 1 || true)"
if [ -z "$ours" ]; then
  echo "$file: no picture $section" >&2
  cat "$work/sfview.err" >&2
  exit 2
fi
if ! "$@" "$file" >"$work/theirs" 2>"$work/theirs.err"; then
  echo "$1 failed on $file:" >&2
  cat "$work/theirs.err" >&2
  exit 2
fi
"$build/imgcmp" "$ours" "$work/theirs" "$tol"
