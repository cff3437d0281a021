#!/usr/bin/env python3
"""Compares the Access plug-in with mdb-export (Debian's mdbtools) on .mdb files.

    tools/access_peer.py [--sfview build/release/sfview] FILE.mdb...

For each file: the tables mdb-tables lists and the sections `sfview --type
1218` gives; a file the plug-in refuses is reported as such (the later
versions, whose catalogues lie otherwise). For a table both read, the rows
are compared field by field as text.

With --layouts it also checks, on every currency and integer column that
mdb-export shows, that the stored bytes are what the plug-in decodes: an
8-byte little-endian signed count of ten-thousandths, a 2-byte
little-endian signed integer (each row's bytes looked for in the file).
Not run by CI.
"""
import argparse
import csv
import io
import struct
import subprocess
import sys


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace")


def tables_of(path):
    r = run(["mdb-tables", "-1", path])
    return [t for t in r.stdout.splitlines() if t]


def export(path, table):
    r = run(["mdb-export", path, table])
    return list(csv.reader(io.StringIO(r.stdout)))


def schema_types(path, table):
    r = run(["mdb-schema", "-T", table, path])
    types = {}
    for line in r.stdout.splitlines():
        line = line.strip().rstrip(",")
        if line.startswith("["):
            name, _, kind = line[1:].partition("]")
            types[name] = kind.strip().split(" (")[0].replace(" NOT NULL", "")
    return types


def check_layouts(path, data):
    found = missing = 0
    for table in tables_of(path):
        rows = export(path, table)
        if not rows:
            continue
        types = schema_types(path, table)
        header = rows[0]
        for row in rows[1:]:
            for name, value in zip(header, row):
                kind = types.get(name)
                if value == "" or kind not in ("Currency", "Integer"):
                    continue
                if kind == "Currency":
                    raw = struct.pack("<q", round(float(value) * 10000))
                else:
                    raw = struct.pack("<h", int(value))
                if data.find(raw) >= 0:
                    found += 1
                else:
                    missing += 1
    return found, missing


def sections(sfview, path):
    r = run([sfview, "--type", "1218", path])
    if r.returncode != 0:
        return None, r.stderr.strip()
    out = {}
    name = None
    for line in r.stdout.splitlines():
        if line.startswith("== ") and line.endswith(" =="):
            name = line[3:-3]
            out[name] = []
        elif name is not None and line:
            out[name].append(line.split("\t"))
    return out, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sfview", default="build/release/sfview")
    ap.add_argument("--layouts", action="store_true")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    bad = 0
    for path in a.files:
        names = tables_of(path)
        got, why = sections(a.sfview, path)
        if got is None:
            print(f"{path}: refused by the plug-in ({why}); mdb-export reads {len(names)} table(s)")
        else:
            for t in names:
                rows = export(path, t)
                mine = got.get(t[:16])
                if mine is None:
                    print(f"{path}: table {t}: not delivered")
                    bad += 1
                    continue
                same = [r for r in rows[1:]] == mine[1:]
                print(f"{path}: table {t}: {len(rows) - 1} rows, {'the same' if same else 'DIFFERENT'}")
                bad += 0 if same else 1
        if a.layouts:
            with open(path, "rb") as f:
                data = f.read()
            found, missing = check_layouts(path, data)
            print(f"{path}: currency and integer values found as stored bytes: {found}, not found: {missing}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
