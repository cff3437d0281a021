#!/bin/sh
# Tries a peer reader (mwaw2raw, from libmwaw-tools) on the Works 2.0 for
# the Macintosh spreadsheet fixtures and prints what it says, beside what
# sfview shows of them. Not run in CI.
#   tools/compare_macworksss.sh BUILD_DIR
set -u
build="${1:-build/release}"
root="$(cd "$(dirname "$0")/.." && pwd)"
for f in "$root"/filters/spreadsheet/fltmacworksss/tests/fixtures/*.mws; do
  echo "== $f"
  if command -v mwaw2raw >/dev/null; then
    mwaw2raw "$f" 2>&1 | head -20
    echo "(mwaw2raw exit $?)"
  else
    echo "mwaw2raw not installed"
  fi
  "$build/sfview" --type 1417 "$f" | head -20
done
