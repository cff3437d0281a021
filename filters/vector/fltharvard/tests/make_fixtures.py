#!/usr/bin/env python3
"""Writes the charts and presentations the conformance checks and the
golden traces read: version-3 drawing groups of every shape, a chart of
pages, a chart with its palette file, version-2 text and symbol charts,
and a presentation with the chart files it names beside it."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def w(*values):
    return struct.pack("<%dh" % len(values), *values)


def u(*values):
    return struct.pack("<%dH" % len(values), *values)


def f(value):
    return struct.pack("<f", value)


def rec(kind, body):
    return u(kind, len(body)) + body


def color(index, r=0, g=0, b=0):
    return bytes([index, r, g, b])


def chart3(records, pages=False):
    return b"HGB3" + bytes(7) + (b"/" if pages else b"\0") + b"".join(records)


def chart2(records):
    return b"Falc" + bytes(8) + b"".join(records)


def frame3(left, bottom, right, top):
    return rec(516, w(left, bottom, right, top) + bytes(8))


def transform(a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
    return rec(616, f(a) + f(b) + f(c) + f(d) + f(tx) + f(ty))


def group(rect, records):
    body = w(*rect) + bytes(8) + b"".join(records) + rec(0x1FFF, b"")
    return rec(612, body)


def text_block(text, rect, flags=0, size=5.0, col=color(2)):
    k = len(text)
    header = 70
    area = header + k + 1
    body = u(header, area) + bytes(58) + w(*rect) + text + b"\0"
    body += u(0) + col + bytes(4) + f(size) + u(flags)
    return rec(0x10B0, body)


def shapes():
    g1 = [
        rec(0x1100, color(5)),
        rec(0x1120, w(30)),
        rec(0x112B, u(2)),
        rec(0x110B, color(255, 10, 20, 30)),
        rec(0x1021, w(1000, 1000, 400, 300)),
        rec(0x1031, w(3000, 1000, 400, 400, 1, 0, 900)),
        rec(0x1030, w(3000, 2000, 400, 400, 0, 450, 1800)),
        rec(0x1041, w(5000, 1000, 500, 300, 0, 1800, 150)),
        rec(0x1050, u(0, 2, 3, 2) + w(0, 0, 100, 100, 200, 0) + w(300, 300, 400, 400)),
        rec(0x1110, bytes(4) + color(7) + bytes(2)),
        rec(0x1068, u(0, 2, 3, 4) + w(10, 10, 500, 10, 250, 400) + w(600, 600, 900, 600, 900, 900, 600, 600)),
        rec(0x1071, u(6, 100) + w(0, 500, 400, 0)),
        rec(0x1072, u(5, 80) + w(1000, 0, 1400, 500)),
        rec(0x1077, u(7, 80) + w(2000, 0, 2400, 500)),
        rec(0x1078, u(8, 80) + w(3000, 0, 3400, 500)),
        rec(0x1071, u(3, 50) + w(4000, 500, 4400, 0)),
        rec(0x1070, u(1, 0) + w(5000, 500, 5400, 0)),
        rec(0x10A0, u(3) + w(100, 5000, 200, 5100, 300, 5000) + u(60, 3, 1)),
        rec(0x10A1, u(2) + w(500, 5000, 600, 5100) + u(60, 12, 0)),
        rec(0x112E, u(6)),
        rec(0x110C, color(9)),
        rec(0x1027, w(7000, 3000, 300, 300)),
        rec(0x112D, u(0)),
        rec(0x1091, u(0, 1, 4) + w(100, 100, 200, 300, 300, 300, 400, 100)),
        rec(0x1080, u(0, 1, 4) + w(100, 100, 200, 300, 300, 300, 400, 100)),
        text_block(b"Sales \xfd 1994\x0a\xfcup", (1000, 7000, 6000, 6500), flags=0x2201),
        text_block(b"Right", (1000, 6000, 6000, 5500), flags=0x4003),
        text_block(b"\xfaBullet", (500, 6000, 900, 5600)),
        rec(0x1160, f(2.0) + f(0.0) + f(0.5) + f(1.0) + f(100.0) + f(-50.0)),
        rec(0x1022, w(8000, 1000, 200, 200)),
        rec(999, b"unknown"),
    ]
    g2 = [rec(0x1021, w(2000, 2000, 100, 100))]
    records = [
        rec(0, u(7) + b"\1\2"),
        rec(30, u(1, 2)),
        rec(77, b"skipped"),
        frame3(0, 0, 10000, 7500),
        rec(404, u(9) + b"other"),
        transform(a=1.5, b=0.25, c=-0.5, d=0.75, tx=200.0, ty=-100.0),
        group((0, 0, 10000, 7500), g1),
        group((0, 0, 5000, 5000), g2),
        rec(1, b""),
    ]
    return chart3(records)


def pages():
    names = b"".join(n.ljust(16, b"\0") for n in (b"First page", b"Second", b"Sixteen-byte-nam"))
    page1 = [frame3(0, 0, 8000, 6000), group((0, 0, 8000, 6000), [rec(0x1021, w(100, 100, 50, 50))]), rec(517, b"")]
    page2 = [rec(88, b"xx"), frame3(0, 0, 4000, 3000),
             group((0, 0, 4000, 3000), [rec(0x1071, u(1, 0) + w(0, 100, 100, 0))]), rec(517, b"")]
    page3 = [frame3(0, 0, 2000, 1000), group((0, 0, 2000, 1000), [rec(0x1020, w(10, 10, 5, 5))]), rec(1, b"")]
    return chart3([rec(600, names)] + page1 + page2 + page3, pages=True)


def palette_chart(name):
    body = u(2) + name + b"\0"
    return chart3([
        frame3(0, 0, 6000, 4000),
        group((0, 0, 6000, 4000), [rec(0x1100, color(3)), rec(0x1021, w(1000, 1000, 500, 500)),
                                   rec(0x1100, color(20)), rec(0x1021, w(3000, 1000, 500, 500))]),
        rec(404, body),
        rec(1, b""),
    ])


def palette_file(entries):
    out = b"HGPL"
    out += rec(1551, b"\0\0")
    for i in range(entries):
        out += rec(1552, bytes([0, 0, 0, (i * 16) & 255, 255 - i * 16 & 255, 128]))
    out += rec(1554, bytes([1, 0, 0, 10, 20, 30]))
    out += rec(1, b"")
    return out


def frame2(orientation=0, scale=5000, x1=0, y1=0):
    return rec(10, bytes([orientation]) + bytes(14) + u(scale) + w(x1, y1))


def text_line(text, v=1, size=4.0, align=1, style=0):
    body = u(0, v) + bytes(4) + f(size) + b"\0" + bytes([align]) + bytes(8) + bytes([len(text)])
    body += text + b"\0" + bytes([style]) if text else b"\0\0"
    return rec(33, body)


def text2():
    return chart2([
        rec(0, u(1) + b"\0\0"),
        rec(30, u(1, 2)),
        frame2(),
        text_line(b"Quarterly results", v=1, size=4.0, align=2, style=2),
        rec(50, bytes([3]) + bytes(6)),
        text_line(b"First point", v=3, size=2.0, align=1, style=4),
        text_line(b"", v=3),
        text_line(b"Second point", v=3, size=2.0, align=3, style=8),
        text_line(b"Footnote", v=2, size=1.0),
        rec(34, u(0) + bytes([4]) + b"Free" + b"\0\0"),
        rec(1, b""),
    ])


def symbol_object(records, fill=5):
    body = u(0, fill) + (u(2) + b"\0\1" if fill == 5 else u(0)) + u(1) + bytes(4)
    body += b"".join(records) + u(19)
    return u(20) + body + u(len(body) // 2 + 1)


def symbols():
    obj1 = symbol_object([
        u(10, 2), u(9, 300),
        u(8) + w(100, 200) + bytes([5]) + b"Label" + b"\2" + bytes(4) + b"\0",
        u(3, 3, 1) + w(0, 0, 500, 0, 250, 400),
        u(2, 2, 0) + w(0, 0, 900, 900),
        u(23) + w(1000, 1000, 200, 100) + u(0, 1),
        u(25) + w(40, 2000, 2000, 2500, 1500) + u(0, 0),
        u(12, 3), u(16, 2, 0) + w(0, 0, 10, 10, 20, 0),
        u(22, 0, 0, 1), u(5, 0), u(77),
    ])
    obj2 = symbol_object([u(24, 2, 0) + w(5, 5, 50, 50)], fill=1)
    body = u(4) + obj1 + u(7) + obj2 + u(30)
    return chart2([frame2(orientation=1, scale=2500, x1=100, y1=50), rec(300, body),
                   text_line(b"After", v=1), rec(1, b"")])


def presentation(names):
    out = b"HGB1"
    out += rec(7, b"head")
    for n in names:
        out += rec(404, u(20, 0) + n + b"\0" + b"xy")
    out += rec(404, u(3) + b"ignored")
    out += rec(1, b"")
    return out


def main():
    os.makedirs(here, exist_ok=True)
    files = {
        "shapes.ch3": shapes(),
        "pages.ch3": pages(),
        "palette.ch3": palette_chart(b"C:\\PALETTES\\COLORS.PAL"),
        "COLORS.PAL": palette_file(16),
        "text.ch2": text2(),
        "symbols.ch2": symbols(),
        "show.prs": presentation([b"C:\\DATA\\SHOWA.CH3", b"missing.ch3", b"showb.ch2"]),
        "SHOWA.CH3": palette_chart(b"SHOW.PAL"),
        "SHOW.PAL": palette_file(4),
        "showb.ch2": text2(),
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
