#!/usr/bin/env python3
"""Compares the pages fltquattrowin gives for Quattro Pro for Windows
notebooks with what a peer reader writes as CSV: page names, values and
texts (formats are not compared). Not part of CI; nothing the peer writes
is kept.

    tools/compare_quattrowin.py [--sfview PATH] [--peer wks2csv|ssconvert] FILE...

The plug-in delivers each page column by column: the host's range there
bounds the rows, so the n-th cell of a page is row first + n % span of
column n // span. `wks2csv FILE` writes the first page; `ssconvert -S`
one file per page. The places where the two differ are listed as
compare_sheet.py does. Exit status 1 when any file differs.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_sheet import CELL, CHARS, ERROR, peer, same  # noqa: E402
from sftrace import unquote  # noqa: E402

NAME = re.compile(r'name="((?:[^"\\]|\\.)*)"')


def ours(sfview, path, charset):
    """[(page name, {(row, column): value})] for every page."""
    trace = subprocess.run([sfview, '--trace', path], capture_output=True, text=True, errors='replace').stdout
    pages = []
    first = last = 0
    position = 0
    pending = None
    for line in trace.splitlines():
        if line.startswith('SOSETSECTIONTYPE'):
            pages.append(['', {}])
            position = 0
        elif line.startswith('SOSETSECTIONNAME') and pages:
            pages[-1][0] = unquote(NAME.search(line).group(1)).decode(charset, 'replace')
        elif line.startswith('SOGETCOLUMNRANGE'):
            m = re.search(r'first=(\d+) last=(\d+)', line)
            first, last = int(m.group(1)), int(m.group(2))
        elif line.startswith('SOEMITCELL '):
            value = CELL.search(line).group(1)
            pending = '' if value == 'empty' else ERROR if value == 'error' else value
        elif line.startswith('SOEMITCELLTEXT'):
            chunk = unquote(CHARS.search(line).group(1)).decode(charset, 'replace')
            pending = chunk if line.startswith('SOEMITCELLTEXT ') else (pending or '') + chunk
        elif line.startswith('SOBREAK code=SO_BREAK_CELL') and pages:
            span = last - first + 1
            pages[-1][1][(first + position % span, position // span)] = pending
            position += 1
            pending = None
    return [tuple(p) for p in pages]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--sfview', default='build/release/sfview')
    parser.add_argument('--peer', default='wks2csv')
    parser.add_argument('--charset', default='cp1252')
    parser.add_argument('--show', type=int, default=5)
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    status = 0
    for path in args.files:
        mine = ours(args.sfview, path, args.charset)
        theirs = peer(args.peer, path)
        print(f'{path}: {len(mine)} pages here, {len(theirs)} from the peer')
        for i in range(min(len(mine), len(theirs))):
            name_a, a = mine[i]
            name_b, b = theirs[i]
            keys = sorted(set(a) | set(b))
            diffs = [(k, a.get(k, ''), b.get(k, '')) for k in keys if not same(a.get(k, '') or '', b.get(k, '') or '')]
            names = f' (named {name_a!r} here, {name_b!r} by the peer)' if name_b else f' ({name_a!r})'
            print(f'  page {i + 1}{names}: {len(a)} cells here, {len(b)} from the peer, {len(diffs)} differ')
            for (r, c), x, y in diffs[:args.show]:
                print(f'    row {r + 1} column {c + 1}: here {x!r}, peer {y!r}')
            status |= 1 if diffs else 0
    return status


if __name__ == '__main__':
    sys.exit(main())
