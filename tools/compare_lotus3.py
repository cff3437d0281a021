#!/usr/bin/env python3
"""Compares the sheets fltlotus3 gives for release 3 to 5 worksheets with
what two peer readers write as CSV: sheet names, values and texts (formats
are not compared). Not part of CI; nothing the peers write is kept.

    tools/compare_lotus3.py [--sfview PATH] FILE...

For each file: every sheet from `sfview --trace FILE`; the first sheet from
`wks2csv FILE`; every sheet from `ssconvert -S FILE DIR/out-%n-%s.csv`
(when gnumeric is installed), whose file names give the sheet names,
compared over each sheet's used range (ssconvert writes no more). The
places where they differ are listed as compare_sheet.py does. Exit status
1 when any file differs.
"""
import argparse
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_sheet import CELL, CHARS, peer, same  # noqa: E402
from sftrace import unquote  # noqa: E402

NAME = re.compile(r'name="((?:[^"\\]|\\.)*)"')


def ours(sfview, path, charset):
    """[(name, {(row, column): value})] for every sheet section."""
    trace = subprocess.run([sfview, '--trace', path], capture_output=True, text=True, errors='replace').stdout
    sheets = []
    first = last = 0
    position = 0
    pending = None
    for line in trace.splitlines():
        if line.startswith('SOSETSECTIONTYPE'):
            if 'SO_SECTION_SHEET' not in line:
                break  # the charts follow the sheets
            sheets.append(['', {}])
            position = 0
        elif line.startswith('SOSETSECTIONNAME') and sheets:
            sheets[-1][0] = unquote(NAME.search(line).group(1)).decode(charset, 'replace')
        elif line.startswith('SOGETCOLUMNRANGE'):
            m = re.search(r'first=(\d+) last=(\d+)', line)
            first, last = int(m.group(1)), int(m.group(2))
        elif line.startswith('SOEMITCELL '):
            value = CELL.search(line).group(1).split(' [')[0]
            pending = '' if value in ('empty', 'error') else value
        elif line.startswith('SOEMITCELLTEXT'):
            chunk = unquote(CHARS.search(line).group(1)).decode(charset, 'replace')
            pending = chunk if line.startswith('SOEMITCELLTEXT ') else (pending or '') + chunk
        elif line.startswith('SOBREAK code=SO_BREAK_CELL') and sheets:
            span = last - first + 1
            sheets[-1][1][(position // span, first + position % span)] = pending
            position += 1
            pending = None
    return [(n, g) for n, g in sheets]


def gnumeric(path):
    """[(name, grid)] from ssconvert, or None without it."""
    if shutil.which('ssconvert') is None:
        return None
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(['ssconvert', '-S', path, os.path.join(out, 'out-%n-%s.csv')], capture_output=True)
        sheets = []
        for f in sorted(glob.glob(os.path.join(out, 'out-*.csv')), key=lambda p: int(p.split('-')[-2])):
            name = os.path.basename(f)[:-4].split('-', 2)[2]
            # ssconvert writes no row of column names.
            with open(f, newline='', errors='replace') as fh:
                rows = list(csv.reader(fh))
            grid = {(r, c): v for r, row in enumerate(rows) for c, v in enumerate(row)}
            sheets.append((name, grid))
        return sheets


def used(grid):
    """The grid moved to its first non-empty row and column, as ssconvert
    writes a sheet's used range only."""
    cells = [k for k, v in grid.items() if v not in ('', None)]
    if not cells:
        return {}
    r0 = min(r for r, _ in cells)
    c0 = min(c for _, c in cells)
    return {(r - r0, c - c0): v for (r, c), v in grid.items() if r >= r0 and c >= c0}


def compare(label, a, b, show):
    keys = sorted(set(a) | set(b))
    diffs = [(k, a.get(k, ''), b.get(k, '')) for k in keys if not same(a.get(k, '') or '', b.get(k, '') or '')]
    print(f'  {label}: {len(a)} cells here, {len(b)} from the peer, {len(diffs)} differ')
    for (r, c), x, y in diffs[:show]:
        print(f'    row {r + 1} column {c + 1}: here {x!r}, peer {y!r}')
    return 1 if diffs else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--sfview', default='build/release/sfview')
    parser.add_argument('--charset', default='cp1252')
    parser.add_argument('--show', type=int, default=5)
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    status = 0
    for path in args.files:
        here = ours(args.sfview, path, args.charset)
        print(f'{path}: sheets here {[n for n, _ in here]}')
        if here:
            status |= compare('sheet 1 against wks2csv', here[0][1], peer('wks2csv', path), args.show)
        theirs = gnumeric(path)
        if theirs is None:
            print('  (no ssconvert)')
            continue
        names = [n for n, _ in theirs]
        print(f'  sheets of ssconvert {names}')
        if names != [n for n, _ in here]:
            status = 1
        for i, (name, grid) in enumerate(theirs):
            if i < len(here):
                status |= compare(f'sheet {i + 1} against ssconvert', used(here[i][1]), used(grid), args.show)
    return status


if __name__ == '__main__':
    sys.exit(main())
