#!/usr/bin/env python3
"""Draws the icons of the sheets' lists into resources/sheets/NAME-ID.icon.png.

The marks of list items (16 x 16): an error (red disc with a white cross), a warning
(yellow triangle with "!"), and the off and on states (an empty and a ticked box).
The item pictures (24 x 24), each a sheet of paper seen from the front:
  duplex     two sheets, the back one shifted, a bar on the bound edge
  N-up       a sheet divided into a grid of small pages
  N-up order a 2 x 2 grid with the reading path drawn through it
  colour     colour stripes, grey steps, or half of each
  poster     a grid of tiles with cut marks
  staple     dark staple bars at the stapled corner or edge
  punch      round holes along the punched edge
  fold       dashed fold lines
  colour engine choices: swatches of one to five colours
Run from the project root: python3 scripts/make_list_icons.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sheets")

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
DARK = (40, 40, 40, 255)
RED = (210, 30, 30, 255)
YELLOW = (250, 210, 0, 255)
BLUE = (30, 90, 200, 255)
GREEN = (30, 160, 60, 255)
CYAN = (0, 170, 220, 255)
MAGENTA = (210, 0, 150, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, size):
        self.w = self.h = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c, dash=0):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            if dash and (i // dash) % 2:
                continue
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def save(name, ident, canvas):
    with open(os.path.join(OUT, "%s-%d.icon.png" % (name, ident)), "wb") as f:
        f.write(canvas.png())


# A sheet: portrait 15 x 21 or landscape 21 x 15, centred in 24 x 24.
def sheet(c, landscape=False, dx=0, dy=0):
    w, h = (21, 15) if landscape else (15, 21)
    x0 = (24 - w) // 2 + dx
    y0 = (24 - h) // 2 + dy
    c.fill(x0, y0, x0 + w - 1, y0 + h - 1, WHITE)
    c.frame(x0, y0, x0 + w - 1, y0 + h - 1, BLACK)
    return x0, y0, x0 + w - 1, y0 + h - 1


def marks():
    c = Canvas(16)
    c.disc(7.5, 7.5, 7, RED)
    for i in range(4, 12):
        c.put(i, i, WHITE)
        c.put(i + 1, i, WHITE)
        c.put(15 - i, i, WHITE)
        c.put(14 - i, i, WHITE)
    save("item-error", 859, c)
    c = Canvas(16)
    for y in range(1, 15):
        half = (y - 1) // 2
        c.fill(7 - half, y, 8 + half, y, YELLOW)
    c.line(7, 14, 7 - 7, 14, DARK)
    c.fill(7, 5, 8, 10, BLACK)
    c.fill(7, 12, 8, 13, BLACK)
    save("item-warning", 384, c)
    for ident, on in ((252, False), (253, True)):
        c = Canvas(16)
        c.fill(2, 2, 13, 13, WHITE)
        c.frame(2, 2, 13, 13, BLACK)
        if on:
            for x, y in ((4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)):
                c.fill(x, y - 1, x, y, BLACK)
        save("state-on" if on else "state-off", ident, c)


def duplex():
    # value 1 one-sided, 2 long-edge binding, 3 short-edge binding; portrait / landscape
    for value, ids in ((1, (2354, 2405)), (2, (2355, 2406)), (3, (2356, 2407))):
        for landscape, ident in ((False, ids[0]), (True, ids[1])):
            c = Canvas(24)
            if value == 1:
                sheet(c, landscape)
            else:
                sheet(c, landscape, 2, 2)
                x0, y0, x1, y1 = sheet(c, landscape, -1, -1)
                long_edge_vertical = not landscape
                vertical = long_edge_vertical if value == 2 else not long_edge_vertical
                if vertical:
                    c.fill(x0, y0, x0 + 1, y1, BLUE)
                else:
                    c.fill(x0, y0, x1, y0 + 1, BLUE)
            save("duplex", ident, c)


def grid(c, box, cols, rows, colour=GREY):
    x0, y0, x1, y1 = box
    for i in range(1, cols):
        x = x0 + (x1 - x0) * i // cols
        c.line(x, y0, x, y1, colour)
    for j in range(1, rows):
        y = y0 + (y1 - y0) * j // rows
        c.line(x0, y, x1, y, colour)


def nup():
    layouts = {1: (1, 1), 2: (2, 1), 4: (2, 2), 8: (4, 2), 16: (4, 4), 32: (8, 4)}
    ids = {1: (2357, 2357), 2: (2358, 2359), 4: (2360, 2361), 8: (2362, 2363), 16: (2364, 2365), 32: (2366, 2367)}
    for n, (a, b) in ids.items():
        for landscape, ident in ((False, a), (True, b)):
            if n == 1 and landscape:
                continue
            c = Canvas(24)
            box = sheet(c, landscape)
            cols, rows = layouts[n]
            if not landscape:
                cols, rows = rows, cols
            grid(c, box, cols, rows, BLUE)
            save("nup", ident, c)


def nup_order():
    # 2 x 2 grids with the reading path from the first page to the last
    paths = {
        2369: [(0, 0), (1, 0), (0, 1), (1, 1)], 2371: [(0, 0), (1, 0), (0, 1), (1, 1)],
        2368: [(0, 0), (0, 1), (1, 0), (1, 1)], 2370: [(0, 0), (0, 1), (1, 0), (1, 1)],
        2375: [(1, 0), (0, 0), (1, 1), (0, 1)], 2374: [(1, 0), (1, 1), (0, 0), (0, 1)],
        2373: [(0, 1), (1, 1), (0, 0), (1, 0)], 2372: [(1, 1), (0, 1), (1, 0), (0, 0)],
    }
    for ident, path in paths.items():
        c = Canvas(24)
        landscape = ident in (2371, 2370)
        box = sheet(c, landscape)
        grid(c, box, 2, 2)
        x0, y0, x1, y1 = box
        centre = lambda p: (x0 + (x1 - x0) * (2 * p[0] + 1) // 4, y0 + (y1 - y0) * (2 * p[1] + 1) // 4)
        points = [centre(p) for p in path]
        for p, q in zip(points, points[1:]):
            c.line(p[0], p[1], q[0], q[1], RED)
        c.disc(points[0][0], points[0][1], 1.5, RED)
        save("nup-order", ident, c)


def colour_mode():
    for ident, kind in ((2376, "auto"), (2377, "mono"), (2378, "colour")):
        c = Canvas(24)
        x0, y0, x1, y1 = sheet(c)
        colours = [CYAN, MAGENTA, YELLOW, GREEN, BLUE]
        greys = [(g, g, g, 255) for g in (30, 80, 130, 180, 220)]
        for i in range(5):
            y = y0 + 2 + i * 3
            if kind == "colour":
                c.fill(x0 + 2, y, x1 - 2, y + 1, colours[i])
            elif kind == "mono":
                c.fill(x0 + 2, y, x1 - 2, y + 1, greys[i])
            else:
                c.fill(x0 + 2, y, (x0 + x1) // 2, y + 1, colours[i])
                c.fill((x0 + x1) // 2 + 1, y, x1 - 2, y + 1, greys[i])
        save("colour-mode", ident, c)


def poster():
    for ident, (cols, rows) in ((2425, (1, 2)), (2379, (2, 2)), (2380, (3, 3)), (2381, (4, 4))):
        c = Canvas(24)
        box = sheet(c, cols > rows)
        grid(c, box, cols, rows, RED)
        save("poster", ident, c)


def staple_bar(c, box, where):
    x0, y0, x1, y1 = box
    mid_x, mid_y = (x0 + x1) // 2, (y0 + y1) // 2
    bars = {
        "top-left": [(x0 + 2, y0 + 2, x0 + 5, y0 + 3)],
        "top-right": [(x1 - 5, y0 + 2, x1 - 2, y0 + 3)],
        "bottom-left": [(x0 + 2, y1 - 3, x0 + 5, y1 - 2)],
        "bottom-right": [(x1 - 5, y1 - 3, x1 - 2, y1 - 2)],
        "left": [(x0 + 2, y0 + 4, x0 + 3, y0 + 7), (x0 + 2, y1 - 7, x0 + 3, y1 - 4)],
        "right": [(x1 - 3, y0 + 4, x1 - 2, y0 + 7), (x1 - 3, y1 - 7, x1 - 2, y1 - 4)],
        "top": [(x0 + 3, y0 + 2, x0 + 6, y0 + 3), (x1 - 6, y0 + 2, x1 - 3, y0 + 3)],
        "bottom": [(x0 + 3, y1 - 3, x0 + 6, y1 - 2), (x1 - 6, y1 - 3, x1 - 3, y1 - 2)],
        "centre": [(mid_x, y0 + 4, mid_x + 1, y0 + 7), (mid_x, y1 - 7, mid_x + 1, y1 - 4)],
        "centre-across": [(x0 + 4, mid_y, x0 + 7, mid_y + 1), (x1 - 7, mid_y, x1 - 4, mid_y + 1)],
    }
    for bx0, by0, bx1, by1 in bars[where]:
        c.fill(bx0, by0, bx1, by1, DARK)


def staple():
    table = {
        2382: None, 2388: "top-left", 2386: "top-right", 2390: "left", 2384: "top", 2389: "right",
        2383: "bottom-left", 2387: "bottom-right", 2385: "bottom",
        2392: "centre", 2391: "centre-across", 2394: "left", 2393: "top", 2424: "right", 2423: "bottom",
    }
    landscape_ids = (2391, 2393, 2423)
    for ident, where in table.items():
        c = Canvas(24)
        box = sheet(c, ident in landscape_ids)
        if where is None:
            c.line(box[0] + 2, box[3] - 2, box[2] - 2, box[1] + 2, GREY)
        else:
            staple_bar(c, box, where)
        save("staple", ident, c)


def punch_holes(c, box, edge, count):
    x0, y0, x1, y1 = box
    for i in range(count):
        if edge in ("left", "right"):
            x = x0 + 3 if edge == "left" else x1 - 3
            y = y0 + 3 + (y1 - y0 - 6) * i // max(count - 1, 1)
        else:
            y = y0 + 3 if edge == "top" else y1 - 3
            x = x0 + 3 + (x1 - x0 - 6) * i // max(count - 1, 1)
        c.disc(x, y, 1.3, BLACK)


def punch():
    edges = {1: "left", 2: "top", 3: "right", 4: "bottom"}
    columns = ((0, 2), (1, 3), (2, 4))  # column index, holes
    ids = {1: (2409, 2413, 2417), 2: (2410, 2414, 2418), 3: (2411, 2415, 2419), 4: (2412, 2416, 2420)}
    c = Canvas(24)
    box = sheet(c)
    c.line(box[0] + 2, box[3] - 2, box[2] - 2, box[1] + 2, GREY)
    save("punch", 2408, c)
    for value, row in ids.items():
        for column, holes in columns:
            c = Canvas(24)
            box = sheet(c)
            punch_holes(c, box, edges[value], holes)
            save("punch", row[column], c)
    for ident, landscape in ((2421, False), (2422, True)):
        c = Canvas(24)
        box = sheet(c, landscape)
        punch_holes(c, box, "left", 2)
        punch_holes(c, box, "top", 3)
        save("punch-mixed", ident, c)


def fold():
    kinds = {2395: [0.5], 2396: [1 / 3, 2 / 3], 2398: [1 / 4, 3 / 4], 2399: [1 / 4, 1 / 2, 3 / 4],
             2397: [1 / 3], 2426: [1 / 2, 1 / 4]}
    for ident, at in kinds.items():
        c = Canvas(24)
        x0, y0, x1, y1 = sheet(c)
        for f in at:
            y = round(y0 + (y1 - y0) * f)
            c.line(x0 + 1, y, x1 - 1, y, BLUE, dash=2)
        save("fold", ident, c)


def engine_choices():
    sets = {2400: [GREY], 2401: [CYAN, MAGENTA], 2402: [CYAN, MAGENTA, YELLOW],
            2403: [CYAN, MAGENTA, YELLOW, BLACK], 2404: [RED, GREEN, BLUE, YELLOW, CYAN]}
    for ident, colours in sets.items():
        c = Canvas(24)
        for i, colour in enumerate(colours):
            c.fill(2 + i * 4, 6, 5 + i * 4, 17, colour)
            c.frame(2 + i * 4, 6, 5 + i * 4, 17, BLACK)
        save("colour-engine", ident, c)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    marks()
    duplex()
    nup()
    nup_order()
    colour_mode()
    poster()
    staple()
    punch()
    fold()
    engine_choices()
