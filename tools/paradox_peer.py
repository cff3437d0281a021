#!/usr/bin/env python3
"""Compares sfview's rendering of Paradox tables with pxlib's values.

    tools/paradox_peer.py SFVIEW PEER TABLE...

PEER is tools/paradox_peer.c built against pxlib (see its head). Values are
compared field by field: pxlib's day numbers as dates (day 1 = 0001-01-01),
its null date as empty, numbers as numbers; memo and BLOB fields, which the
peer does not decode, are left out. Prints one line per table and each
difference; exits 1 when any table differs."""
import datetime
import subprocess
import sys


def run(cmd):
    r = subprocess.run(cmd, capture_output=True)
    return r.returncode, r.stdout.decode("cp437", "replace").splitlines()


def same(peer, ours):
    if peer == ours:
        return True
    if peer.startswith("(type "):
        return True
    if peer == "-2147483648" and ours == "":
        return True
    try:
        day = int(peer)
        if "-" in ours[1:] and day > 0:
            return datetime.date.fromordinal(day).isoformat() == ours
    except ValueError:
        pass
    try:
        return float(peer) == float(ours)
    except ValueError:
        return False


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    sfview, peer, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
    differ = False
    for t in tables:
        pc, prows = run([peer, t])
        sc, srows = run([sfview, t])
        if pc != 0 or sc != 0:
            print(f"{t}: peer status {pc}, sfview status {sc}")
            differ = differ or (pc == 0) != (sc == 0)
            continue
        bad = []
        if len(prows) != len(srows):
            bad.append(f"rows: peer {len(prows)}, sfview {len(srows)}")
        for i, (p, s) in enumerate(zip(prows, srows)):
            pv, sv = p.split("\t"), s.split("\t")
            if len(pv) != len(sv):
                bad.append(f"row {i}: {len(pv)} vs {len(sv)} values")
                continue
            for j, (a, b) in enumerate(zip(pv, sv)):
                if i == 0:
                    if a != b:
                        bad.append(f"field {j} named {a!r} vs {b!r}")
                elif not same(a, b):
                    bad.append(f"row {i} field {j}: peer {a!r}, sfview {b!r}")
        print(f"{t}: {len(prows) - 1} records, {len(prows[0].split(chr(9))) if prows else 0} fields, "
              + ("the same" if not bad else f"{len(bad)} differences"))
        for b in bad[:10]:
            print("  " + b)
        differ = differ or bool(bad)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
