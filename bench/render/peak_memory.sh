#!/usr/bin/env bash
# Peak memory of sfview on generated documents that are large in one piece:
# one paragraph of about 200 MB of Rich Text, its trace (of a 20 MB
# document), and 300 MB of plain text. What sfview holds must not grow with
# the document. Not run by CI (it writes about 500 MB to a scratch folder).
#   bench/render/peak_memory.sh [BUILD_DIR]    (default: build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
sfview="$build/sfview"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/sf-peak.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# A Rich Text document of about MB megabytes: words (some of them
# Windows-1252 letters) repeated, with TAIL after each repetition.
rtf() {
  local mb="$1" tail="$2" out="$3"
  { printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0 '
    yes "the stream filter reads caf\\'e9 na\\'efve {\\b bold} text$tail" | tr -d '\n' |
      head -c "$((mb * 1000 * 1000))" || true  # yes ends on a closed pipe
    printf '}\n'
  } > "$out"
}

peak() {  # peak resident set of a command, in MiB, its output thrown away
  local kb
  kb="$( (/usr/bin/time -v "$@" > /dev/null) 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p')"
  echo "$((kb / 1024)) MiB"
}

rtf 200 ' ' "$scratch/paragraph.rtf"
rtf 20 '\par ' "$scratch/paragraphs.rtf"
yes 'plain text in lines of words, caf'$'\xe9'' na'$'\xef''ve' | head -c 300000000 > "$scratch/plain.txt" ||
  true

printf '%-48s %s\n' "document" "peak resident memory"
printf '%-48s %s\n' "sfview, 200 MB Rich Text, one paragraph" "$(peak "$sfview" "$scratch/paragraph.rtf")"
printf '%-48s %s\n' "sfview --trace, 20 MB Rich Text" "$(peak "$sfview" --trace "$scratch/paragraphs.rtf")"
printf '%-48s %s\n' "sfview, 20 MB Rich Text" "$(peak "$sfview" "$scratch/paragraphs.rtf")"
printf '%-48s %s\n' "sfview --type 4005, 300 MB plain text" "$(peak "$sfview" --type 4005 "$scratch/plain.txt")"
