#!/usr/bin/env python3
"""Writes the presentations the conformance checks and the golden traces
read: pages with names and backgrounds, palettes, paths, shapes, colour
overrides, text-frame stretches, master pages (one with its own master,
and a chain that comes back to itself), stored blocks, long paths and a
path across continuation records."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def w(*values):
    return struct.pack("<%dh" % len(values), *values)


def l(*values):
    return struct.pack("<%di" % len(values), *values)


def header(version=0x000A0000):
    return (struct.pack("<HH", 0x0100, 26) + b"DEBR" + w(0) + struct.pack("<II", 0x00010004, 0x00080000)
            + struct.pack("<II", version, version) + b"CHAG")


def rec(kind, data, continued=False, length=None):
    return struct.pack("<HH", kind | (0x8000 if continued else 0), len(data) if length is None else length) + data


def setup(divisor=208, left=0, bottom=0, right=11520, top=8640):
    return rec(2, bytes(258) + l(0, divisor, left, bottom, right, top))


def page(master=-1, name=b"", background=0):
    return rec(3, w(0, master) + name[:80].ljust(80, b"\0") + l(background))


def master(own=-1):
    return rec(4, w(0, own) + bytes(80) + l(0))


def end():
    return rec(14, b"")


def pen(width=0, style=0, colour=18):
    if colour > 0xFF:
        return bytes([5, width, style]) + struct.pack("<H", colour)
    return bytes([4, width, style, colour])


def brush(colour=19, pattern=0):
    if colour > 0xFF:
        return bytes([6]) + struct.pack("<HH", colour, 0) + bytes([pattern])
    return bytes([4, colour, 0, pattern])


def obj(kind=0, flags=0):
    return bytes([3, kind, flags])


def path_body(start, segments, closed=False):
    """segments: (bezier, [points]); a Bezier segment stores len/3."""
    d = w(0, len(segments)) + bytes([1 if closed else 0, 0, 0]) + w(*start) + w(-100, 200, 300, -50)
    for bezier, pts in segments:
        d += w(len(pts) // 3 if bezier else len(pts)) + bytes([1 if bezier else 0])
    for _, pts in segments:
        for p in pts:
            d += w(*p)
    return d


def path(start, segments, closed=False, p=None, b=None):
    return rec(63, obj() + (p or pen()) + (b or brush()) + path_body(start, segments, closed))


def shape(kind, corners, kind_record=52, p=None, b=None):
    d = obj(kind) + (p or pen()) + (b or brush()) + bytes(2) + w(0)
    for c in corners:
        d += w(*c)
    return rec(kind_record, d)


def override(p, b):
    return rec(89, w(p, b, 0))


def palette(length, scheme=()):
    d = b"".join(w(scheme[i] if i < len(scheme) else 0) for i in range(18))
    d = bytearray(d.ljust(length, b"\0"))
    first = 325 if length == 3325 else 36 + 289
    i = 0
    while first + 4 * i + 2 < length:
        d[first + 4 * i:first + 4 * i + 3] = bytes([(i * 5) & 0xFF, (i * 3) & 0xFF, (i * 7) & 0xFF])
        i += 1
    return rec(6, bytes(d))


def colour_table(entries):
    return rec(87, bytes(22) + b"".join(w(e) for e in entries).ljust(128, b"\0"))


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def shapes():
    return header() + b"".join([
        setup(), palette(1351, list(range(3, 21))), colour_table(list(range(64, 128))),
        page(-1, b"Shapes", 17),
        shape(0, box(1000, 1000, 4000, 3000), p=pen(2, 5, 20), b=brush(21, 9)),
        shape(15, box(-2000, -1500, 1001, 1499), kind_record=65, b=brush(22, 15)),
        override(0x0105, 7),
        path((5000, 5000), [(False, [(6000, 5000), (6000, 6000), (5000, 6000)])], closed=True,
             p=pen(1, 10, 300), b=brush(400, 14)),
        override(3, 0x0101),
        rec(80, b""),
        path((100, 100), [(False, [(200, 200), (300, 100)])], p=pen(0, 3, 5)),
        rec(81, b""),
        page(-1, b"", 18),
        shape(7, box(0, 0, 500, 500), b=brush(2, 12)),
        end()])


def masters():
    blocks = (rec(83, b"") + path((0, 0), [(False, [(10, 10), (20, 0)])])
              + rec(59, b"") + path((0, 0), [(False, [(5, 5)])]) + shape(0, box(-5, -5, 50, 40)) + rec(12, b"")
              + rec(84, b""))
    return header() + b"".join([
        setup(174, 0, 0, 9600, 7200), blocks,
        master(), shape(0, box(0, 0, 9600, 7200), b=brush(24)),               # master 1
        master(1), path((100, 7000), [(False, [(9500, 7000)])]),             # master 2, on master 1
        master(4), shape(15, box(10, 10, 90, 90)),                           # master 3 -> 4 -> 3
        master(3), shape(0, box(20, 20, 80, 80)),
        page(2, b"On two masters"), shape(0, box(3000, 3000, 4000, 4000)),
        page(3, b"Chain"), shape(0, box(100, 100, 200, 200)),
        page(9, b"Unknown master"), path((0, 0), [(False, [(1, 1), (2, 0)])]),
        end()])


def long_path():
    pts = [(i * 10, (i * 37) % 500) for i in range(300)]
    bez = [(i * 20, 1000 - i * 20) for i in range(9)]
    return header() + b"".join([
        setup(), palette(3325),
        page(-1, b"Long"),
        path((0, 0), [(False, pts), (True, bez), (False, [(1, 2)])]),
        path((0, 0), [(False, pts[:127])], closed=True),
        end()])


def continued():
    body = obj() + pen() + brush() + path_body((0, 0), [(False, [(i, i * 2) for i in range(40)])])
    cut = 25 + 4 * 10 + 2   # a point split between the two records
    return header() + b"".join([
        setup(0), page(-1, b"Continued"),
        rec(63, body[:cut], continued=True), rec(63, body[cut:]),
        shape(0, box(1, 1, 9, 9)),
        end()])


def text_block(text, flags=0, angle=0, corners=None, pivot=(0, 0), numbering=b""):
    corners = corners or [(100, 5000), (6000, 5000), (6000, 3000), (100, 3000)]
    d = obj() + pen() + brush() + w(flags, 0, 0) + l(0x10002) + w(angle) + bytes(1)
    d += struct.pack("<HH", len(text), len(numbering))
    for c in corners:
        d += w(*c)
    d += w(*pivot) + text + numbering
    return d


def styles(entries):
    out = rec(29, w(len(entries)))
    for number, body in entries:
        out += rec(30, w(number) + body)
    return out


def text():
    long_text = b"".join(b"<Level%d+fs=%d>Line %d of a long text block, read window by window<=>"
                         % (1 + i % 3, 200 + 10 * (i % 5), i) for i in range(60))
    body = text_block(long_text)
    pieces = b""
    for at in range(0, len(body), 900):
        part = body[at:at + 900]
        pieces += rec(64, part, continued=at + 900 < len(body))
    blocks = (rec(83, b"") + rec(59, b"") + path((0, 0), [(False, [(40, 40), (80, 0)])], closed=True)
              + rec(12, b"") + rec(84, b""))
    numbering = b"nxxxx,r,1nxxxxyyyy2,r,2nxxxxyyyy3,r,3"
    return header() + b"".join([
        setup(), palette(1351, list(range(3, 21))),
        styles([(1, b"fs=360,fc=20,qm=2,"), (2, b"fs=280,fe=1,fn=Times New Roman,"), (3, b"fs=240,bu=\\1,bz=60,")]),
        blocks,
        master(), rec(64, text_block(b"Click to add a title")), rec(7, b""),
        page(1, b"Text"),
        rec(64, text_block(b"<+fs=480+fe=32>Title \x81ber<=>Second line", numbering=numbering)),
        rec(80, b""),
        rec(64, text_block(b"<+bu=\\218+bz=80>One<=>Two<=>Three<=><Level2+bu=\\217>Sub<=>Sub two", numbering=numbering)),
        rec(81, b""),
        rec(64, text_block(b"<+bu=\\23+bz=100>Symbol bullet<=><+bu=\\8>Star<=><+bu=\\15+bc=25>Circle", numbering=numbering)),
        rec(64, text_block(b"Turned", flags=1, angle=300, pivot=(3000, 4000))),
        rec(64, text_block(b"<+qm=2>Centred", corners=[(5000, 2000), (5000, 2000), (5000, 1000), (5000, 1000)])),
        page(-1, b"Long text"),
        pieces,
        end()])


# ---- charts ----

def chart_start(kind, rect, option=0):
    return rec(501, bytes([option, 0, kind]) + w(*rect) + l(0))


def item(number, count, data):
    return rec(502, bytes([20]) + w(number, 0, count, 0, 0) + b"\0") + rec(502, bytes([30]) + data)


def series(number, values):
    return item(number, len(values) + 1, bytes(8) + struct.pack("<%dd" % len(values), *values))


def strings(number, texts):
    return item(number, len(texts) + 1, b"\0" + b"".join(t + b"\0" for t in texts))


def words(number, values):
    return item(number, len(values) + 1, w(*values))


def axis(low, high, major, minor):
    return item(258, 5, struct.pack("<4d", low, high, major, minor))


def legend(style, colour=18):
    return words(1112, [1]) + words(1113, [0, 0, colour, 0, 0, 0, style, 0])


def switches(names, table):
    v = [0] * 18
    v[5] = names
    v[17] = table
    return words(89, v)


def chart_common(names=(b"North", b"South", b"East"), points=(b"Q1", b"Q2", b"Q3", b"Q4")):
    return (axis(0, 100, 50, 25) + strings(1025, list(names)) + strings(1537, list(points))
            + strings(355, [b"0", b"50", b"100"]) + words(80, [0, 20, 23, 26])
            + item(2136, 3, l((1 << 1) | (1 << 2) | (1 << 8))) + words(1095, [0, 2, 0, 0, 0, 0, 0, 0, 0, 0]))


def charts():
    """Bars with depth, value labels, a legend and the three titles; lines
    with markers and a data table; stacked areas; a table chart; a combo
    chart with a horizontal legend below; two pies with name and value
    labels; two charts on one page."""
    rect = (500, 8000, 11000, 500)
    data = [series(1, [20, 45, 70, 35]), series(2, [60, 30, 50, 80]), series(3, [10, 25, 40, 55])]
    bars = (chart_start(4, rect) + chart_common() + b"".join(data) + item(88, 3, l(-0x80000000))
            + words(1880, [1]) + words(1616, [0, 22]) + words(2128, [0, 18]) + item(2393, 2, bytes([0, 1]))
            + legend(1) + strings(512, [b"Sales", b"by region"]) + strings(1281, [b"Quarter"])
            + strings(1282, [b"Units"]) + rec(503, b""))
    lines = (chart_start(5, rect) + chart_common() + b"".join(data) + item(68, 27, bytes([0, 2, 3, 6]) + bytes(23))
             + item(69, 27, bytes([0, 3, 5, 10]) + bytes(23)) + switches(0, 1) + rec(503, b""))
    areas = (chart_start(9, rect) + chart_common() + b"".join(data) + legend(0) + rec(503, b""))
    table = (chart_start(11, rect) + chart_common() + b"".join(data) + strings(1026, [b"n", b"s", b"e"])
             + item(80, 150, bytes(242) + w(20, 23, 26))
             + rec(503, b""))
    combo = (chart_start(10, rect) + chart_common() + b"".join(data) + legend(3) + rec(503, b""))
    pies = (chart_start(6, rect) + series(1, [1, 1, 2]) + series(2, [5, 3, 2, 1]) + words(81, [0, 20, 23, 26, 30])
            + strings(1537, [b"Rent", b"Food", b"Fun", b"Other"]) + switches(1, 0) + words(1880, [2])
            + strings(354, [b"x"]) + rec(503, b""))
    small = ((500, 8000, 5500, 4500), (6000, 4000, 11000, 500))
    two = (chart_start(2, small[0]) + chart_common() + b"".join(data[:2]) + rec(503, b"")
           + chart_start(13, small[1]) + series(1, [3, 1]) + words(1880, [2]) + rec(503, b""))
    return header() + b"".join([
        setup(), page(-1, b"Bars"), bars, page(-1, b"Lines"), lines, page(-1, b"Areas"), areas,
        page(-1, b"Table"), table, page(-1, b"Combo"), combo, page(-1, b"Pies"), pies, page(-1, b"Two"), two,
        end()])


os.makedirs(here, exist_ok=True)
write("text.prz", text())
write("shapes.prz", shapes())
write("masters.prz", masters())
write("long-path.prz", long_path())
write("continued.prz", continued())
write("charts.prz", charts())
