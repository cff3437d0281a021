#!/usr/bin/env python3
"""Compares the pictures sfview makes of Macintosh PICT files with
ImageMagick's (`convert FILE ppm:-`). For developers, never run by CI
(netpbm's PICT reader is not packaged).

    tools/pict_peer.py [--build BUILD] FILE ...

The plug-in delivers the first bitmap opcode's rows (and the bands that
continue it) from the top of its picture, at the bitmap's width, padded with
blank rows to the frame's height; ImageMagick draws the bitmap into the
frame at its destination rectangle. So the bitmap's rows are compared where
ImageMagick put them (pamcut both, then imgcmp), and the rows below them in
our picture must be blank (palette entry 0, or black). One line per file:
"same", "DIFFERS (imgcmp's words)", "refused by sfview (its message)",
"peer failed". Exit status 1 when any differs."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


class Walk:
    """The opcodes up to the first bitmap: its frame offset and size."""

    def __init__(self, data):
        self.d = data
        self.p = 640 if len(data) > 65 and data[65:66] == b"P" else 512

    def word(self):
        v = struct.unpack(">H", self.d[self.p:self.p + 2])[0] if self.p + 2 <= len(self.d) else 0xFFFF
        self.p += 2
        return v

    def rect(self):
        return [struct.unpack(">h", struct.pack(">H", self.word()))[0] for _ in range(4)]

    def first_bitmap(self):
        self.p += 2
        frame = self.rect()
        words = False
        while self.p < len(self.d):
            if words and self.p & 1:
                self.p += 1
            op = self.word() if words else self.d[self.p]
            if not words:
                self.p += 1
            if op == 0x11 and not words:
                words = self.d[self.p] == 2
                self.p += 2 if words else 1
                continue
            if op in (0x90, 0x91, 0x98, 0x99, 0x9A, 0x9B):
                return frame, self.bitmap(op, words)
            if op == 0xFF or not self.skip(op):
                return frame, None
        return frame, None

    def bitmap(self, op, words):
        if op in (0x9A, 0x9B):
            self.p += 4
        row_bytes = self.word()
        bounds = self.rect()
        if words and row_bytes & 0x8000 or op in (0x9A, 0x9B):
            self.p += 36
            if op not in (0x9A, 0x9B):
                self.p += 6
                n = self.word()
                self.p += (n + 1) * 8
        src, dst = self.rect(), self.rect()
        return {"bounds": bounds, "src": src, "dst": dst}

    def skip(self, op):
        fixed = {0x02: 8, 0x09: 8, 0x0A: 8, 0x10: 8, 0x20: 8, 0x03: 2, 0x05: 2, 0x08: 2, 0x0D: 2, 0x15: 2,
                 0x16: 2, 0xA0: 2, 0x23: 2, 0x04: 1, 0x06: 4, 0x07: 4, 0x0B: 4, 0x0C: 4, 0x0E: 4, 0x0F: 4,
                 0x21: 4, 0x1A: 6, 0x1B: 6, 0x1D: 6, 0x1F: 6, 0x22: 6}
        if op in fixed:
            self.p += fixed[op]
        elif op == 0x01 or 0x80 <= op <= 0x84 or 0x70 <= op <= 0x74:
            n = self.word()
            self.p += max(n, 2) - 2
        elif op in (0x28, 0x29, 0x2A, 0x2B):
            self.p += {0x28: 4, 0x29: 1, 0x2A: 1, 0x2B: 2}[op]
            self.p += 1 + (self.d[self.p] if self.p < len(self.d) else 0)
        elif 0x2C <= op <= 0x2F or 0x92 <= op <= 0x97 or 0x9C <= op <= 0x9F or 0xA2 <= op <= 0xAF:
            n = self.word()
            self.p += n
        elif op == 0xA1:
            self.p += 2
            n = self.word()
            self.p += n
        elif 0x12 <= op <= 0x14:
            if self.word() != 2:
                return False
            self.p += 14
        elif 0x30 <= op <= 0x57 and (op & 0x0F) <= 7:
            self.p += 8
        elif 0x60 <= op <= 0x67:
            self.p += 12
        elif 0x68 <= op <= 0x6F:
            self.p += 4
        elif 0x75 <= op <= 0x77 or 0x85 <= op <= 0x87:
            self.p += 10
        elif 0xD0 <= op <= 0xFE or op >= 0x8100:
            self.p += 4 + struct.unpack(">I", self.d[self.p:self.p + 4])[0]
        elif 0x0100 <= op <= 0x01FF:
            self.p += 2
        elif 0x0200 <= op <= 0x0BFF:
            self.p += 4
        elif 0x0C00 <= op <= 0x7EFF:
            self.p += 24
        elif 0x7F00 <= op <= 0x7FFF:
            self.p += 254
        return True


def zero_row_line(n):
    """How the trace shows a row of n zero bytes."""
    if n <= 64:
        return f"SOEMITSCANLINES bytes={n} pixels=[{' '.join(['00'] * n)}]"
    h = 0xCBF29CE484222325
    for _ in range(n):
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"SOEMITSCANLINES bytes={n} fnv1a=0x{h:016X}"


def bitmap_rows(build, path):
    """Rows the plug-in delivers before its blank rows (zero bytes to the
    frame's end), and the rows it delivers."""
    r = run([os.path.join(build, "sfview"), "--trace", "--", path])
    rows = [line for line in r.stdout.decode(errors="replace").splitlines() if line.startswith("SOEMITSCANLINES")]
    if not rows:
        return 0, 0
    blank = zero_row_line(int(rows[0].split()[1].split("=")[1]))
    n = len(rows)
    while n > 0 and rows[n - 1] == blank:
        n -= 1
    return n, len(rows)


def pnm_size(path):
    with open(path, "rb") as f:
        fields = f.read(64).split()
    return int(fields[1]), int(fields[2])


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, **kw)


def compare(build, path, work):
    name = os.path.basename(path)
    ours_dir = os.path.join(work, "ours")
    subprocess.run(["rm", "-rf", ours_dir])
    r = run([os.path.join(build, "sfview"), "--image-out", ours_dir, "--image-format", "pnm", "--", path])
    pictures = sorted(os.listdir(ours_dir)) if os.path.isdir(ours_dir) else []
    if r.returncode != 0 or not pictures:
        return f"{name}: refused by sfview ({r.stderr.decode(errors='replace').strip()[-90:]})", True
    ours = os.path.join(ours_dir, pictures[0])
    theirs = os.path.join(work, "theirs.ppm")
    with open(theirs, "wb") as out:
        if subprocess.run([CONVERT, path, "ppm:-"], stdout=out, stderr=subprocess.DEVNULL).returncode != 0:
            return f"{name}: peer failed", True
    with open(path, "rb") as f:
        frame, bitmap = Walk(f.read()).first_bitmap()
    ow, oh = pnm_size(ours)
    tw, th = pnm_size(theirs)
    dst, src = bitmap["dst"], bitmap["src"]
    if dst[2] - dst[0] != src[2] - src[0] or dst[3] - dst[1] != src[3] - src[1]:
        return f"{name}: scaled by its destination rectangle, not compared", True
    # where the bitmap's first row and column land in ImageMagick's picture
    dx, dy = dst[1] - frame[1] + bitmap["bounds"][1] - src[1], dst[0] - frame[0] + bitmap["bounds"][0] - src[0]
    x0, y0 = max(dx, 0), max(dy, 0)
    w = min(ow - (x0 - dx), tw - x0)
    delivered, _ = bitmap_rows(build, path)
    h = min(delivered - (y0 - dy), th - y0)
    a, b = os.path.join(work, "a.pnm"), os.path.join(work, "b.ppm")
    with open(a, "wb") as out:
        subprocess.run(["pamcut", "-left", str(x0 - dx), "-top", str(y0 - dy), "-width", str(w), "-height", str(h),
                        ours], check=True, stdout=out)
    with open(b, "wb") as out:
        subprocess.run(["pamcut", "-left", str(x0), "-top", str(y0), "-width", str(w), "-height", str(h), theirs],
                       check=True, stdout=out)
    where = f"{w}x{h} at {x0},{y0} (ours {ow}x{oh} of which {oh - delivered} blank rows, ImageMagick {tw}x{th})"
    r = run([os.path.join(build, "imgcmp"), a, b])
    if r.returncode == 0:
        return f"{name}: same over {where}", True
    share = run([os.path.join(build, "imgcmp"), "--cell", "1", "--allow", "100", a, b]).stdout.decode().strip()
    return f"{name}: DIFFERS over {where} ({r.stdout.decode().strip()} {r.stderr.decode().strip()}; {share})", False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build", "release"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for path in args.files:
            line, same = compare(args.build, path, work)
            print(line)
            ok = ok and same
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
