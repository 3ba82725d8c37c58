#!/usr/bin/env python3
"""Draws the icons of the margin sheet's print position and full-scale pages into
resources/sheets/NAME-ID.icon.png (32 x 32).

Print position (controls 1645 and 1646), one pair per row of setting 437 (0 portrait,
1 landscape, 2 portrait turned, 3 landscape turned, 4 portrait with the image shifted):
  1645 the image at the top of the sheet, or centred top to bottom (blue arrows)
  1646 the image at the left of the sheet, or centred left to right
Full-scale margins (controls 1661-1664): a sheet with its left, right, top or bottom
margin drawn in blue, portrait and landscape.
Run from the project root: python3 scripts/make_margin_page_icons.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_list_icons import BLACK, BLUE, GREY, OUT, WHITE, Canvas, save  # noqa: E402

# (1645 at the edge, 1645 centred, 1646 at the edge, 1646 centred) per row of 437.
POSITION_IDS = [(893, 1003, 891, 892), (875, 1001, 897, 898), (896, 1004, 894, 895),
                (890, 1002, 888, 889), (887, 1005, 885, 886)]
# (portrait, landscape) per side control: left, right, top, bottom.
SIDE_IDS = {"left": (876, 900), "right": (882, 881), "top": (884, 883), "bottom": (880, 879)}


def sheet(c, landscape):
    w, h = (28, 20) if landscape else (20, 28)
    x0, y0 = (32 - w) // 2, (32 - h) // 2
    c.fill(x0, y0, x0 + w - 1, y0 + h - 1, WHITE)
    c.frame(x0, y0, x0 + w - 1, y0 + h - 1, BLACK)
    return x0, y0, x0 + w - 1, y0 + h - 1


def image(c, x0, y0, w, h):
    c.fill(x0, y0, x0 + w - 1, y0 + h - 1, GREY)
    c.frame(x0, y0, x0 + w - 1, y0 + h - 1, BLACK)


def position_icons():
    for row, ids in enumerate(POSITION_IDS):
        landscape = row in (1, 3)
        for vertical in (True, False):
            for centred in (False, True):
                c = Canvas(32)
                x0, y0, x1, y1 = sheet(c, landscape)
                w, h = (x1 - x0 + 1) // 2, (y1 - y0 + 1) // 3
                shift = 2 if row == 4 else 0
                if vertical:
                    ix = x0 + 3 + shift
                    iy = (y0 + y1 - h) // 2 if centred else y0 + 2
                else:
                    ix = (x0 + x1 - w) // 2 if centred else x0 + 2
                    iy = y0 + 3 + shift
                if row in (2, 3):
                    # The turned rows place the image from the opposite edge.
                    if vertical and not centred:
                        iy = y1 - 1 - h
                    if not vertical and not centred:
                        ix = x1 - 1 - w
                image(c, ix, iy, w, h)
                if centred:
                    if vertical:
                        cx = x1 - 3
                        c.line(cx, y0 + 2, cx, y1 - 2, BLUE)
                        c.fill(cx - 1, (y0 + y1) // 2, cx + 1, (y0 + y1) // 2, BLUE)
                    else:
                        cy = y1 - 3
                        c.line(x0 + 2, cy, x1 - 2, cy, BLUE)
                        c.fill((x0 + x1) // 2, cy - 1, (x0 + x1) // 2, cy + 1, BLUE)
                index = (0 if vertical else 2) + (1 if centred else 0)
                save("position", ids[index], c)


def side_icons():
    for side, ids in SIDE_IDS.items():
        for landscape, ident in ((False, ids[0]), (True, ids[1])):
            c = Canvas(32)
            x0, y0, x1, y1 = sheet(c, landscape)
            if side == "left":
                c.fill(x0 + 1, y0 + 1, x0 + 4, y1 - 1, BLUE)
            elif side == "right":
                c.fill(x1 - 4, y0 + 1, x1 - 1, y1 - 1, BLUE)
            elif side == "top":
                c.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 4, BLUE)
            else:
                c.fill(x0 + 1, y1 - 4, x1 - 1, y1 - 1, BLUE)
            save("paper-margin", ident, c)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    position_icons()
    side_icons()
