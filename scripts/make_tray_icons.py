#!/usr/bin/env python3
"""Draws the two orientation icons of the tray lines (16 x 16, RGBA PNG): a sheet upright
(1011) and a sheet lying (1012), each with a folded corner and text lines."""
import os
import struct
import sys
import zlib

SIZE = 16
INK = (0, 0, 0, 255)
PAPER = (255, 255, 255, 255)
LINE = (0, 64, 160, 255)
CLEAR = (0, 0, 0, 0)


def sheet(width, height):
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    left = (SIZE - width) // 2
    top = (SIZE - height) // 2
    right, bottom = left + width - 1, top + height - 1
    fold = 3
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x > right - fold and y < top + fold and (x - (right - fold)) > (y - top):
                continue  # the folded corner is cut off
            edge = x in (left, right) or y in (top, bottom) or (x - (right - fold)) == (y - top)
            pixels[y][x] = INK if edge else PAPER
    for y in range(top + fold + 1, bottom - 1, 2):
        for x in range(left + 2, right - 1):
            pixels[y][x] = LINE
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "sheets")
    os.makedirs(out, exist_ok=True)
    for name, (w, h) in {"tray-portrait-1011": (11, 15), "tray-landscape-1012": (15, 11)}.items():
        with open(os.path.join(out, name + ".icon.png"), "wb") as f:
            f.write(png(sheet(w, h)))


if __name__ == "__main__":
    main()
