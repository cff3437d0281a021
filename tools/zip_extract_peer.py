#!/usr/bin/env python3
"""Compares the members `sfview --extract` writes with `unzip -p` (package
unzip), archive by archive, member by member.

    tools/zip_extract_peer.py [SFVIEW] [ARCHIVE...]

Defaults: ./build/release/sfview and every ../shared/corpus/archive/*.zip.
For each member: our result (from sfview's message), and whether the bytes
we wrote equal what `unzip -p ARCHIVE NAME` gives. Members are matched by
their place among the file entries of `unzip -Z1` (unzip converts names
from their character set; sfview numbers file members in the same order). Exit status 1 when a
member we wrote whole differs from unzip's bytes.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

MESSAGE = re.compile(r"^sfview: member (\d+) (.*?)(?: -> (.*))?: (done|a write was cut short|damaged data.*|"
                     r"refused: encrypted|refused: its method is not supported|no such member|out of memory|"
                     r"cancelled)$")
CODES = {"done": 0, "a write was cut short": 1, "refused: encrypted": 3,
         "refused: its method is not supported": 4, "no such member": 5, "out of memory": 6, "cancelled": 7}


def code_of(text):
    return 2 if text.startswith("damaged data") else CODES[text]


def unzip_names(archive):
    """The names unzip matches, of the file entries (not folders), in order."""
    run = subprocess.run(["unzip", "-Z1", archive], capture_output=True)
    names = [n for n in run.stdout.split(b"\n") if n and not n.endswith(b"/")]
    return names


def escaped(name):
    """A name as a literal pattern for unzip."""
    for c in b"\\[]*?":
        name = name.replace(bytes([c]), b"\\" + bytes([c]))
    return name


def main():
    args = sys.argv[1:]
    sfview = args.pop(0) if args and not args[0].endswith(".zip") else "./build/release/sfview"
    here = os.path.dirname(os.path.abspath(__file__))
    archives = args or sorted(glob.glob(os.path.join(here, "..", "..", "shared", "corpus", "archive", "*.zip")))
    differ = 0
    for archive in archives:
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sfview, "--extract", out, archive], capture_output=True, text=True,
                                 errors="replace")
            members = [MESSAGE.match(line) for line in run.stderr.splitlines()]
            members = [m for m in members if m]
            names = unzip_names(archive)
            if not members:
                first = run.stderr.splitlines()[0] if run.stderr else ""
                print(f"{os.path.basename(archive)}: nothing extracted ({first})")
                continue
            for m in members:
                number, stored, target, text = m.group(1), m.group(2), m.group(3), m.group(4)
                code = code_of(text)
                index = int(number)
                if index < len(names):
                    peer = subprocess.run([b"unzip", b"-p", os.fsencode(archive), escaped(names[index])],
                                          capture_output=True)
                else:
                    peer = subprocess.run(["unzip", "-p", archive, "no such member"], capture_output=True)
                verdict = ""
                if code == 0:
                    with open(target, "rb") as f:
                        ours = f.read()
                    same = ours == peer.stdout
                    if same:
                        verdict = "= unzip -p"
                    elif peer.returncode != 0 and not peer.stdout:
                        verdict = f"unzip -p cannot read it (status {peer.returncode})"
                    else:
                        verdict = f"DIFFERS from unzip -p ({len(ours)} vs {len(peer.stdout)} bytes)"
                        differ += 1
                else:
                    verdict = f"unzip -p: status {peer.returncode}, {len(peer.stdout)} bytes"
                print(f"{os.path.basename(archive)}: member {number} {stored}: result {code}; {verdict}")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
