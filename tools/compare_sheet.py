#!/usr/bin/env python3
"""Compares the cells a sheet plug-in gives with what a peer reader of the
same format writes as CSV: values and texts only (formats are not
compared). Not part of CI; nothing the peer writes is kept.

    tools/compare_sheet.py [--sfview PATH] [--peer wks2csv|ssconvert] FILE...

For each file: the cells of each sheet from `sfview --trace FILE`
(positions counted over the host's column range, row by row) and its
section name, the sheets the peer writes as CSV, and the places where the
two differ: a number that differs by more than one part in 1e9, a text
that differs, a cell only one side has. `wks2csv FILE` writes the first
sheet, under a row of column names; `ssconvert -S` (Gnumeric's Lotus
reader, asked for by name since it does not know the Quattro names) writes
one file per sheet, named by the sheet; its sheets that hold nothing are
left out. Exit status 1 when any file differs.
"""
import argparse
import csv
import datetime
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sftrace import unquote  # noqa: E402

CELL = re.compile(r'value=(.*)}$')
CHARS = re.compile(r'chars="((?:[^"\\]|\\.)*)"')




ERROR = '#ERROR'


def ours(sfview, path, charset):
    """The sheets: a list of (section name or None, {(row, column): text})."""
    trace = subprocess.run([sfview, '--trace', path], capture_output=True, text=True, errors='replace').stdout
    sheets = []
    grid = None
    first = last = None
    position = 0
    pending = None
    for line in trace.splitlines():
        if line.startswith('SOSETSECTIONTYPE'):
            grid = {}
            sheets.append([None, grid])
            position = 0
        elif line.startswith('SOSETSECTIONNAME') and sheets:
            m = CHARS.search(line.replace('name="', 'chars="'))
            sheets[-1][0] = unquote(m.group(1)).decode(charset, 'replace') if m else ''
        elif line.startswith('SOGETCOLUMNRANGE'):
            m = re.search(r'first=(\d+) last=(\d+)', line)
            first, last = int(m.group(1)), int(m.group(2))
        elif line.startswith('SOEMITCELL '):
            value = CELL.search(line).group(1)
            pending = '' if value == 'empty' else ERROR if value == 'error' else value
        elif line.startswith('SOEMITCELLTEXT'):
            chunk = unquote(CHARS.search(line).group(1)).decode(charset, 'replace')
            pending = chunk if line.startswith('SOEMITCELLTEXT ') else (pending or '') + chunk
        elif line.startswith('SOBREAK code=SO_BREAK_CELL') and grid is not None:
            span = last - first + 1
            grid[(position // span, first + position % span)] = pending
            position += 1
            pending = None
    return [tuple(sheet) for sheet in sheets]


def grid_of(text, skip):
    grid = {}
    for r, row in enumerate(list(csv.reader(io.StringIO(text)))[skip:]):
        for c, value in enumerate(row):
            grid[(r, c)] = value
    return grid


def peer(command, path):
    """The peer's sheets, as ours gives them."""
    if command == 'ssconvert':
        folder = tempfile.mkdtemp()
        try:
            subprocess.run(['ssconvert', '-I', 'Gnumeric_lotus:lotus', '-S', path,
                            os.path.join(folder, 'out-%n-%s.csv')], capture_output=True)
            sheets = []
            for name in os.listdir(folder):
                m = re.match(r'out-(\d+)-(.*)\.csv$', name)
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                    sheets.append((int(m.group(1)), m.group(2), grid_of(f.read(), 0)))
            return [(name, grid) for _, name, grid in sorted(sheets)]
        finally:
            shutil.rmtree(folder)
    text = subprocess.run(command.split() + [path], capture_output=True, text=True, errors='replace').stdout
    return [(None, grid_of(text, 1))]  # the first row holds the column names


DATE = re.compile(r'^(\d\d)/(\d\d)/(\d\d)$')


def same(a, b):
    """The peer writes numbers to six significant digits and dates as
    MM/DD/YY; a day number here is compared as such a date. An error value
    here is "nan" there (wks2csv) or empty."""
    if a == b or (a == ERROR and b in ('nan', '#ERROR', '')):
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
        mine = ours(args.sfview, path, args.charset)
        theirs = peer(args.peer, path)
        # Sheets the peer writes empty beyond ours are none.
        while len(theirs) > len(mine) and not any(v for v in theirs[-1][1].values()):
            theirs.pop()
        print(f'{path}: {len(mine)} sheets here, {len(theirs)} from the peer')
        for i in range(max(len(mine), len(theirs))):
            name_a, a = mine[i] if i < len(mine) else (None, {})
            name_b, b = theirs[i] if i < len(theirs) else (None, {})
            keys = sorted(set(a) | set(b))
            diffs = [(k, a.get(k, ''), b.get(k, '')) for k in keys if not same(a.get(k, '') or '', b.get(k, '') or '')]
            names = f' (named {name_a!r} here, {name_b!r} by the peer)' if name_a or name_b else ''
            print(f'  sheet {i + 1}{names}: {len(a)} cells here, {len(b)} from the peer, {len(diffs)} differ')
            for (r, c), x, y in diffs[:args.show]:
                print(f'    row {r + 1} column {c + 1}: here {x!r}, peer {y!r}')
            status |= 1 if diffs else 0
    return status


if __name__ == '__main__':
    sys.exit(main())
