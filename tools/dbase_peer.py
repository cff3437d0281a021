#!/usr/bin/env python3
"""Compares what sfview shows of dBASE tables with python3-dbfread and dbview.

    tools/dbase_peer.py [--sfview PATH] FILE...

For each table, every record sfview shows (tab-separated, field names first)
is compared value for value with the records python3-dbfread reads
(encoding cp437; numbers and dates compared as values: "12.50" with 12.5,
"12/20/94" with date(1994, 12, 20); a logical's T/Y and F/N with True and
False, a blank or "?" with None; "(Memo File)" with whatever the memo holds,
since the memo file is not read) and with `dbview -b -t FILE` (Debian package
dbview: one record a line, fields separated by ':'; dates as YYYYMMDD).
Prints one line per table and one per difference (the first few); exit
status 1 when any table differs.
"""

import argparse
import datetime
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sftrace import unquote  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SFVIEW = os.path.join(HERE, "..", "sfview")
SHOWN = 5  # differences listed per table and peer




NAME = re.compile(r' name="((?:[^"\\]|\\.)*)"')
VALUE = re.compile(r'^SOEMITFIELD storage=\w+ value=(?:null|"(.*)")$')


def ours(sfview, path):
    """The field names and records sfview reads (from its trace, so that a
    value holding a line end stays one value), text in cp437."""
    out = subprocess.run([sfview, "--trace", "--type", "1201", "--", path], capture_output=True, check=True).stdout
    names, records, record = [], [], []
    for line in out.decode("latin-1").split("\n"):
        if line.startswith("SODEFINEFIELD "):
            names.append(unquote(NAME.search(line).group(1)).decode("cp437"))
        elif line.startswith("SOEMITFIELD "):
            m = VALUE.match(line)
            record.append(unquote(m.group(1)).decode("cp437") if m and m.group(1) is not None else "")
        elif line.startswith("SOBREAK code=SO_BREAK_RECORD"):
            records.append(record)
            record = []
    return names, records


def dbfread_records(path):
    import dbfread  # python3-dbfread

    try:
        table = dbfread.DBF(path, encoding="cp437", ignore_missing_memofile=True, char_decode_errors="replace")
    except Exception as e:  # a header dbfread cannot read
        return None, [], [], "dbfread fails on the header: %s" % str(e).splitlines()[-1]
    types = [f.type for f in table.fields]
    names = [f.name for f in table.fields]
    try:
        return names, types, [list(r.values()) for r in table], None
    except Exception as e:  # a value dbfread cannot parse
        return names, types, [], "dbfread fails: %s" % str(e).splitlines()[-1]


def dbview_records(path):
    out = subprocess.run(["dbview", "-b", "-t", path], capture_output=True).stdout
    return [line.split(":")[:-1] if line.endswith(":") else line.split(":")
            for line in out.decode("cp437").split("\n") if line != ""]


def date_of(text):
    """The date of MM/DD/YY, the century left open: (month, day, year % 100)."""
    if text.strip(" /") == "":
        return None
    try:
        return int(text[0:2]), int(text[3:5]), int(text[6:8])
    except ValueError:
        return text


def same_as_dbfread(kind, mine, theirs):
    if kind == "M" or kind in "0BGP@+TIYO":  # memo: not read; binary kinds: raw bytes
        return True
    if kind == "D":
        if theirs is None:
            return date_of(mine) is None
        return isinstance(theirs, datetime.date) and date_of(mine) == (theirs.month, theirs.day, theirs.year % 100)
    if kind == "L":
        want = {"T": True, "Y": True, "t": True, "y": True, "F": False, "N": False, "f": False, "n": False}
        return want.get(mine.strip(), None) == theirs
    if kind in "NF":
        if theirs is None:
            return mine.strip() == ""
        try:
            return abs(float(mine) - float(theirs)) <= 1e-9 * max(1.0, abs(float(theirs)))
        except ValueError:
            return False
    return mine == (theirs if theirs is not None else "")


def same_as_dbview(kind, mine, theirs):
    if kind == "M" or kind in "0BGP@+TIYO":
        return True
    if kind == "D":
        t = theirs.strip()
        if t == "":
            return date_of(mine) is None
        return date_of(mine) == (int(t[4:6]), int(t[6:8]), int(t[2:4]))
    return mine.strip() == theirs.strip()


def compare(label, types, mine, theirs, same):
    problems = []
    if len(mine) != len(theirs):
        problems.append("%s: %d records, sfview %d" % (label, len(theirs), len(mine)))
    for i, (a, b) in enumerate(zip(mine, theirs)):
        for j, kind in enumerate(types):
            x = a[j] if j < len(a) else ""
            y = b[j] if j < len(b) else ""
            if not same(kind, x, y):
                problems.append("%s: record %d field %d (%s): sfview %r, %s %r" % (label, i + 1, j + 1, kind, x, label, y))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sfview", default=DEFAULT_SFVIEW)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    differ = False
    for path in args.files:
        header, mine = ours(args.sfview, path)
        names, types, theirs, failure = dbfread_records(path)
        problems = []
        if names is not None and header != names:
            problems.append("field names: sfview %r, dbfread %r" % (header, names))
        if failure:
            problems.append(failure)
        else:
            problems += compare("dbfread", types, mine, theirs, same_as_dbfread)
        problems += compare("dbview", types or ["C"] * len(header), mine, dbview_records(path), same_as_dbview)
        print("%s: %d records, %d fields: %s" % (os.path.basename(path), len(mine), len(header),
                                                 "agrees" if not problems else "%d difference(s)" % len(problems)))
        for p in problems[:2 * SHOWN]:
            print("  " + p)
        differ = differ or bool(problems)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
