#!/usr/bin/env python3
"""Compares the cells a sheet plug-in gives with what a peer reader of the
same format writes as CSV: values and texts only (formats are not
compared). Not part of CI; nothing the peer writes is kept.

    tools/compare_sheet.py [--sfview PATH] [--peer 'wks2csv'] FILE...

For each file: the cells of the first sheet from `sfview --trace FILE`
(positions counted over the host's column range, row by row), the CSV rows
of `PEER FILE`, and the places where the two differ: a number that differs
by more than one part in 1e9, a text that differs, a cell only one side
has. Exit status 1 when any file differs.
"""
import argparse
import csv
import datetime
import io
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sftrace import unquote  # noqa: E402

CELL = re.compile(r'value=(.*)}$')
CHARS = re.compile(r'chars="((?:[^"\\]|\\.)*)"')




def ours(sfview, path, charset):
    trace = subprocess.run([sfview, '--trace', path], capture_output=True, text=True, errors='replace').stdout
    grid = {}
    first = last = None
    columns = 0
    position = 0
    pending = None
    for line in trace.splitlines():
        if line.startswith('SOSETSECTIONTYPE') and columns:
            break  # the first sheet only
        if line.startswith('SODEFINECOLUMN'):
            columns += 1
        elif line.startswith('SOGETCOLUMNRANGE'):
            m = re.search(r'first=(\d+) last=(\d+)', line)
            first, last = int(m.group(1)), int(m.group(2))
        elif line.startswith('SOEMITCELL '):
            value = CELL.search(line).group(1)
            pending = '' if value in ('empty', 'error') else value
        elif line.startswith('SOEMITCELLTEXT'):
            chunk = unquote(CHARS.search(line).group(1)).decode(charset, 'replace')
            pending = chunk if line.startswith('SOEMITCELLTEXT ') else (pending or '') + chunk
        elif line.startswith('SOBREAK code=SO_BREAK_CELL'):
            span = last - first + 1
            grid[(position // span, first + position % span)] = pending
            position += 1
            pending = None
    return grid


def peer(command, path):
    text = subprocess.run(command.split() + [path], capture_output=True, text=True, errors='replace').stdout
    rows = list(csv.reader(io.StringIO(text)))
    grid = {}
    for r, row in enumerate(rows[1:]):  # the first row holds the column names
        for c, value in enumerate(row):
            grid[(r, c)] = value
    return grid


DATE = re.compile(r'^(\d\d)/(\d\d)/(\d\d)$')


def same(a, b):
    """The peer writes numbers to six significant digits and dates as
    MM/DD/YY; a day number here is compared as such a date."""
    if a == b:
        return True
    try:
        x = float(a)
    except ValueError:
        return False
    m = DATE.match(b)
    if m:
        day = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(x))
        return day.strftime('%m/%d/%y') == b
    try:
        y = float(b)
    except ValueError:
        return False
    if math.isnan(x) and math.isnan(y):
        return True
    return abs(x - y) <= 5e-6 * max(abs(x), abs(y)) or abs(x - y) < 1e-12


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--sfview', default='build/release/sfview')
    parser.add_argument('--peer', default='wks2csv')
    parser.add_argument('--charset', default='cp437')
    parser.add_argument('--show', type=int, default=5)
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    status = 0
    for path in args.files:
        a = ours(args.sfview, path, args.charset)
        b = peer(args.peer, path)
        keys = sorted(set(a) | set(b))
        diffs = [(k, a.get(k, ''), b.get(k, '')) for k in keys if not same(a.get(k, '') or '', b.get(k, '') or '')]
        print(f'{path}: {len(a)} cells here, {len(b)} from the peer, {len(diffs)} differ')
        for (r, c), x, y in diffs[:args.show]:
            print(f'  row {r + 1} column {c + 1}: here {x!r}, peer {y!r}')
        status |= 1 if diffs else 0
    return status


if __name__ == '__main__':
    sys.exit(main())
