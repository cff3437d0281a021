#!/usr/bin/env python3
"""Compares the worksheets fltexcel gives with two peer readers of Excel
files: python3-xlrd (`xlrd.open_workbook(FILE)`) and gnumeric's
`ssconvert -S FILE out-%s.csv`. Sheet names and cell values are compared,
formats are not. Not part of CI; nothing the peers write is kept.

    tools/compare_excel.py [--sfview PATH] [--peer xlrd|ssconvert|both] FILE...

For each file and peer: the sheets on each side, and per sheet the cells
that differ (a number by more than one part in 1e9, or 1e-6 against the
six digits of the CSV, a text, a cell only one side has; empty cells count
as ''). Exit status 1 when any file differs.
"""
import argparse
import csv
import glob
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
FLAGS = re.compile(r'flags=0x([0-9A-Fa-f]+)')
STORAGE = re.compile(r'storage=(\w+)')
CHARS = re.compile(r'chars="((?:[^"\\]|\\.)*)"')
NAME = re.compile(r'name="((?:[^"\\]|\\.)*)"')


def ours(sfview, path, charset):
    """The worksheet sections of the trace: [(name, {(row, column): value})]."""
    trace = subprocess.run([sfview, '--trace', path], capture_output=True, text=True, errors='replace').stdout
    sheets = []
    grid = None
    first = last = 0
    position = 0
    pending = None
    for line in trace.splitlines():
        if line.startswith('SOSETSECTIONTYPE'):
            grid = {} if 'SO_SECTION_SHEET' in line else None
            sheets.append(['', grid])
            position = 0
        elif line.startswith('SOSETSECTIONNAME') and sheets:
            sheets[-1][0] = unquote(NAME.search(line).group(1)).decode(charset, 'replace')
        elif grid is None:
            continue
        elif line.startswith('SOGETCOLUMNRANGE'):
            m = re.search(r'first=(\d+) last=(\d+)', line)
            first, last = int(m.group(1)), int(m.group(2))
        elif line.startswith('SOEMITCELL '):
            value = CELL.search(line).group(1)
            storage = STORAGE.search(line).group(1)
            if storage in ('SO_STORAGE_EMPTY', 'SO_STORAGE_ERROR'):
                pending = ''
            else:
                pending = float(value)
                if int(FLAGS.search(line).group(1), 16) & 0x10:
                    pending /= 100
        elif line.startswith('SOEMITCELLTEXT'):
            chunk = unquote(CHARS.search(line).group(1)).decode(charset, 'replace')
            pending = chunk if line.startswith('SOEMITCELLTEXT ') else (pending or '') + chunk
        elif line.startswith('SOBREAK code=SO_BREAK_CELL'):
            span = last - first + 1
            if pending != '':
                grid[(position // span, first + position % span)] = pending
            position += 1
            pending = None
    return [(name, g) for name, g in sheets if g is not None]


def from_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path)
    out = []
    for sheet in book.sheets():
        grid = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK, xlrd.XL_CELL_ERROR):
                    continue
                value = cell.value
                grid[(r, c)] = float(value) if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE,
                                                               xlrd.XL_CELL_BOOLEAN) else value
        out.append((sheet.name, grid))
    return out


def from_ssconvert(path):
    folder = tempfile.mkdtemp()
    try:
        subprocess.run(['ssconvert', '-S', path, os.path.join(folder, 'out-%s.csv')], capture_output=True)
        out = []
        for name in sorted(glob.glob(os.path.join(folder, 'out-*.csv')), key=os.path.getmtime):
            grid = {}
            with open(name, newline='', encoding='utf-8', errors='replace') as f:
                for r, row in enumerate(csv.reader(f)):
                    for c, value in enumerate(row):
                        if value != '':
                            grid[(r, c)] = value
            out.append((os.path.basename(name)[4:-4], grid))
        return out
    finally:
        shutil.rmtree(folder)


def same(a, b):
    if a == b:
        return True
    if isinstance(a, float):
        if isinstance(b, str):
            if b.upper() in ('TRUE', 'FALSE'):
                return a == (1.0 if b.upper() == 'TRUE' else 0.0)
            try:
                b = float(b.replace(',', '').replace('$', '').rstrip('%')) / (100 if b.endswith('%') else 1)
            except ValueError:
                return False
            return abs(a - b) <= 1e-6 * max(abs(a), abs(b), 1e-300) or abs(a - b) < 1e-9
        if isinstance(b, float):
            if math.isnan(a) and math.isnan(b):
                return True
            return abs(a - b) <= 1e-9 * max(abs(a), abs(b)) or abs(a - b) < 1e-12
        return False
    return isinstance(b, str) and a.replace('\r\n', '\n') == b.replace('\r\n', '\n')


def compare(label, here, there, show):
    differ = 0
    print(f'  {label}: sheets here {[n for n, _ in here]}, there {[n for n, _ in there]}')
    for i in range(max(len(here), len(there))):
        a = here[i][1] if i < len(here) else {}
        b = there[i][1] if i < len(there) else {}
        keys = sorted(set(a) | set(b))
        diffs = [(k, a.get(k, ''), b.get(k, '')) for k in keys if not same(a.get(k, ''), b.get(k, ''))]
        name = here[i][0] if i < len(here) else there[i][0]
        print(f'    {name}: {len(a)} cells here, {len(b)} there, {len(diffs)} differ')
        for (r, c), x, y in diffs[:show]:
            print(f'      row {r + 1} column {c + 1}: here {x!r}, there {y!r}')
        differ |= 1 if diffs else 0
    if [n for n, _ in here] != [n for n, _ in there]:
        differ = 1
    return differ


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--sfview', default='build/release/sfview')
    parser.add_argument('--peer', default='both', choices=['xlrd', 'ssconvert', 'both'])
    parser.add_argument('--charset', default='cp1252')
    parser.add_argument('--show', type=int, default=5)
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    status = 0
    for path in args.files:
        print(path)
        here = ours(args.sfview, path, args.charset)
        if args.peer in ('xlrd', 'both'):
            try:
                status |= compare('xlrd', here, from_xlrd(path), args.show)
            except Exception as e:  # the peer refuses the file
                print(f'  xlrd: refuses it ({e})')
        if args.peer in ('ssconvert', 'both'):
            status |= compare('ssconvert', here, from_ssconvert(path), args.show)
    return status


if __name__ == '__main__':
    sys.exit(main())
