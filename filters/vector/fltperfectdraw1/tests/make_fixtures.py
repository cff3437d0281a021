#!/usr/bin/env python3
"""Writes the small WPG 1 pictures of fixtures/ (run from this folder)."""
import struct


def var(n):
    if n < 0xFF:
        return bytes([n])
    if n < 0x8000:
        return b"\xff" + struct.pack("<H", n)
    return b"\xff" + struct.pack("<HH", 0x8000 | (n >> 16), n & 0xFFFF)


def rec(type_, body=b""):
    return bytes([type_]) + var(len(body)) + body


def w(*v):
    return struct.pack("<%dh" % len(v), *v)


def header():
    return b"\xffWPC" + struct.pack("<I", 16) + bytes([1, 0x16, 1, 0]) + struct.pack("<HH", 0, 0)


def start(width=4800, height=3600):
    return rec(15, bytes([0, 0]) + w(width, height))


def end():
    return rec(16) + b"\xff"


def points(pts):
    return w(len(pts)) + b"".join(w(x, y) for x, y in pts)


def drawing(with_map):
    body = start()
    if with_map:
        body += rec(14, w(0, 3) + bytes([255, 255, 255, 200, 0, 0, 0, 0, 200]))
    body += rec(2, bytes([1, 1]) + w(12))
    body += rec(1, bytes([1, 2]))
    body += rec(5, w(100, 100, 2000, 600))
    body += rec(6, points([(100, 3000), (800, 3400), (1600, 3000)]))
    body += rec(1, bytes([24, 1]))
    body += rec(7, w(2000, 2000, 1000, 800))
    body += rec(8, points([(400, 1000), (1400, 1000), (900, 1800)]))
    body += rec(1, bytes([255, 0]))
    body += rec(9, w(3600, 2600, 600, 400, 0, 0, 360, 0))
    body += rec(9, w(3600, 1000, 500, 500, 0, 90, 180, 1))
    body += rec(9, w(1200, 2400, 400, 200, 45, 0, 360, 0))
    body += rec(13, w(60, 120, 0, 0, 0, 0, 0, 3408) + bytes([0, 1, 1, 1]) + w(0))
    body += rec(12, w(5, 2400, 3300) + b"Hello")
    body += rec(36, struct.pack("<H", 0x0808) + bytes([0, 128, 0, 0]) + w(0) + bytes([0, 0, 128, 0]))
    body += rec(6, points([(2400, 3300), (4600, 3300)]))
    return header() + body + end()


def curves():
    body = start()
    body += rec(19, bytes(4) + points([(100, 100), (500, 900), (900, 100), (1300, 900)]))
    closed = points([(2000, 500), (2400, 1500), (3000, 1500), (3400, 500), (3000, 200), (2400, 200), (2000, 500)])
    body += rec(47, bytes([31]) + var(len(closed)) + closed)
    body += rec(5, w(0, 0, 4800, 3600))  # belongs to the curve: skipped
    body += rec(49)
    text = b"Second form"
    t24 = struct.pack("<I", 0) + w(0, len(text) + 63, 600, 0, 0, 2400, 80, 160) + bytes(64) + text
    body += rec(24, t24)
    body += rec(21, bytes(12))
    body += rec(6, points([(100, 3000), (4700, 3000)]))
    return header() + body + end()


def bitmap(width, height, depth, rows, with_map=False):
    body = b""
    if with_map:
        body += rec(14, w(0, 2) + bytes([10, 20, 30, 40, 50, 60]))
    body += rec(11, w(width, height, depth, 75, 75) + rows)
    return header() + body + end()


def embedded():
    body = start(1200, 1200)
    body += rec(9, w(600, 600, 500, 400, 0, 0, 360, 0))
    return body + end()


pictures = {
    "mapped.wpg": drawing(True),
    "direct.wpg": drawing(False),
    "curves.wpg": curves(),
    # 5 pixels of 2 bits: one source byte a row makes two bytes of 4-bit pixels
    "bitmap2.wpg": bitmap(5, 3, 2, bytes([0x02, 0x1B, 0xE4, 0x00, 0x01, 0x81, 0x55])),
    # 10 pixels of 1 bit: 2 bytes a row; a repeat code of 3 after row 1
    "bitmap1.wpg": bitmap(10, 6, 1, bytes([0x02, 0xF0, 0x0F, 0x00, 0x03, 0x82, 0xAA, 0x80, 0x02])),
    "bitmap8.wpg": bitmap(4, 3, 8, bytes([0x84, 0x01, 0x04, 0, 1, 2, 3, 0x00, 0x01]), True),
    "embedded.wpg": embedded(),
}
for name, data in pictures.items():
    with open("fixtures/" + name, "wb") as f:
        f.write(data)
