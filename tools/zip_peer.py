#!/usr/bin/env python3
"""Compares the ZIP listing of sfview with zipinfo -v and unzip -l.

    tools/zip_peer.py [--sfview PATH] FILE...

For each archive, every file member (folders left out) is compared by name,
path, sizes, CRC, method, date, time and the version that made it with
`zipinfo -v FILE`, and by size, date, time (to the minute) and name with
`unzip -l FILE` (Debian package unzip). Prints one line per archive and one
per difference; exit status 1 when any archive differs.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sftrace import unquote  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SFVIEW = os.path.join(HERE, "..", "sfview")

METHODS = ["stored", "shrunk", "reduced", "imploded", "tokenized", "deflated", "other"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]




FIELD = re.compile(r'^SOEMITARCHIVEFIELD field=SO_ARCFIELD_(\w+) count=(\d+) (?:value=(\d+)|text="(.*)")$')


def ours(sfview, path):
    """The members sfview lists, or None when it refuses the archive."""
    run = subprocess.run([sfview, "--trace", "--type", "1802", "--", path], capture_output=True)
    if run.returncode != 0:
        return None
    members, fields = [], {}
    for line in run.stdout.decode("latin-1").splitlines():
        m = FIELD.match(line)
        if m:
            name, value, text = m.group(1), m.group(3), m.group(4)
            fields[name] = int(value) if value is not None else unquote(text)
        elif line.startswith("SOBREAK code=SO_BREAK_ARCHIVEMEMBER"):
            members.append(fields)
            fields = {}
    return members


def whole_name(member):
    path = member.get("PATH")
    return (path + b"/" if path is not None else b"") + member["NAME"]


def dos_date(word):
    return 1980 + (word >> 9), (word >> 5) & 15, word & 31


def dos_time(word):
    return word >> 11, (word >> 5) & 63, (word & 31) * 2


def zipinfo_members(path):
    """Per central entry of zipinfo -v: name (bytes), fields by label."""
    run = subprocess.run(["zipinfo", "-v", path], capture_output=True)
    entries = []
    lines = run.stdout.split(b"\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith(b"Central directory entry #"):
            # the name stands alone below the rule (after a note on bytes
            # before the member, when there are any)
            i += 2
            name = b""
            while i < len(lines) and (not lines[i].strip() or lines[i].startswith(b"  There are an extra")):
                i += 1
            if i < len(lines):
                name = lines[i][2:]
            fields = {}
            i += 1
            while i < len(lines) and not lines[i].startswith(b"Central directory entry #"):
                m = re.match(rb"^  ([^:]+):\s+(.*)$", lines[i])
                if m:
                    fields.setdefault(m.group(1).decode("latin-1").strip(), m.group(2).decode("latin-1").strip())
                i += 1
            entries.append((name, fields))
            continue
        i += 1
    return entries


def unzip_members(path):
    """(size, date, time, name) of each line of unzip -l."""
    run = subprocess.run(["unzip", "-l", path], capture_output=True)
    out = []
    for line in run.stdout.split(b"\n"):
        m = re.match(rb"^\s*(\d+)\s+(\d{4}-\d\d-\d\d|\d\d-\d\d-\d{4})\s+(\d\d:\d\d)   (.*)$", line)
        if m:
            out.append((int(m.group(1)), m.group(2).decode(), m.group(3).decode(), m.group(4)))
    return out


PEER_METHODS = {0: "none (stored)", 1: "shrunk", 3: "imploded", 4: "tokenized", 5: "deflated"}


def method_fits(word, peer):
    if word == 2:
        return peer.startswith("reduced")
    if word == 6:
        return peer not in PEER_METHODS.values() and not peer.startswith("reduced")
    return peer == PEER_METHODS.get(word)


def same_name(mine, peer):
    """The stored bytes, or the same read as the PC character set (the
    peers show names in UTF-8); of a name over 256 bytes the first 256."""
    if len(peer) > 256 and len(mine) == 256:
        peer = peer[:256]
    return mine == peer or mine.decode("cp437").encode("utf-8") == peer


def compare_zipinfo(mine, peer):
    diffs = []
    peer = [(n, f) for n, f in peer if n and not n.endswith(b"/")]
    if len(mine) != len(peer):
        diffs.append("zipinfo lists %d file members, we %d" % (len(peer), len(mine)))
    for k, (m, (pname, f)) in enumerate(zip(mine, peer)):
        label = "member %d" % k
        if not same_name(whole_name(m), pname):
            diffs.append("%s: name %r, zipinfo %r" % (label, whole_name(m), pname))
        size = f.get("uncompressed size", "").split(" ")[0]
        packed = f.get("compressed size", "").split(" ")[0]
        if str(m["SIZE"]) != size:
            diffs.append("%s: size %d, zipinfo %s" % (label, m["SIZE"], size))
        if m["PACKEDSIZE"].decode() != packed:
            diffs.append("%s: packed size %s, zipinfo %s" % (label, m["PACKEDSIZE"].decode(), packed))
        crc = f.get("32-bit CRC value (hex)", "")
        if crc and int(m["CRC"]) != int(crc, 16):
            diffs.append("%s: CRC %s, zipinfo %s" % (label, m["CRC"].decode(), crc))
        if not method_fits(m["METHOD"], f.get("compression method", "")):
            diffs.append("%s: method %s, zipinfo %s" % (label, METHODS[m["METHOD"]], f.get("compression method")))
        y, mo, d = dos_date(m["DATE"])
        h, mi, s = dos_time(m["TIME"])
        month = MONTHS[mo - 1] if 1 <= mo <= 12 else "%03d" % mo
        stamp = "%d %s %d %02d:%02d:%02d" % (y, month, d, h, mi, s)
        peer_stamp = f.get("file last modified on (DOS date/time)", "")
        if peer_stamp and stamp != peer_stamp:
            diffs.append("%s: date and time %s, zipinfo %s" % (label, stamp, peer_stamp))
        low = m["VERSION"] & 0xFF
        software = "%d.%d" % (low // 10, low % 10)
        if software != f.get("version of encoding software", software):
            diffs.append("%s: version %s, zipinfo %s" % (label, software, f.get("version of encoding software")))
    return diffs


def compare_unzip(mine, peer):
    diffs = []
    peer = [p for p in peer if p[3] and not p[3].endswith(b"/")]
    if len(mine) != len(peer):
        diffs.append("unzip -l lists %d file members, we %d" % (len(peer), len(mine)))
    for k, (m, (size, date, time, name)) in enumerate(zip(mine, peer)):
        y, mo, d = dos_date(m["DATE"])
        h, mi, _ = dos_time(m["TIME"])
        if size != m["SIZE"]:
            diffs.append("member %d: size %d, unzip %d" % (k, m["SIZE"], size))
        if date not in ("%04d-%02d-%02d" % (y, mo, d), "%02d-%02d-%04d" % (mo, d, y)):
            diffs.append("member %d: date %04d-%02d-%02d, unzip %s" % (k, y, mo, d, date))
        if time != "%02d:%02d" % (h, mi):
            diffs.append("member %d: time %02d:%02d, unzip %s" % (k, h, mi, time))
        if not same_name(whole_name(m), name):
            diffs.append("member %d: name %r, unzip %r" % (k, whole_name(m), name))
    return diffs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sfview", default=DEFAULT_SFVIEW)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    differ = False
    for path in args.files:
        mine = ours(args.sfview, path)
        info = zipinfo_members(path)
        listed = unzip_members(path)
        name = os.path.basename(path)
        if mine is None:
            peer_files = [p for p in listed if p[3] and not p[3].endswith(b"/")]
            print("%s: refused; unzip -l lists %d file members" % (name, len(peer_files)))
            differ = differ or bool(peer_files)
            continue
        diffs = compare_zipinfo(mine, info) + compare_unzip(mine, listed)
        print("%s: %d members, %s" % (name, len(mine), "as zipinfo and unzip" if not diffs else "differs"))
        for d in diffs:
            print("  " + d)
        differ = differ or bool(diffs)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
