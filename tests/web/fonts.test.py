#!/usr/bin/python3
"""Opens the generated fonts and checks what the page's monospace grid relies
on: code points, advances, units per em and vertical metrics, and that the
grid glyphs reach the cell edges they must meet.

Usage: /usr/bin/python3 tests/web/fonts.test.py [FONT_DIR]
(FONT_DIR defaults to .cache/fonts; exits non-zero on the first failure list.)
"""

import os
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONT_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, ".cache", "fonts")

# The fourteen Hangul consonants of the spectrum texture.
JAMO_CODES = [0x3131, 0x3134, 0x3137, 0x3139, 0x3141, 0x3142, 0x3145,
              0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E]
GRID_CODES = ([0x2500, 0x2501, 0x2502, 0x2503, 0x253C, 0x2571, 0x2572]
              + list(range(0x2581, 0x2589)) + [0x2591, 0x2592, 0x2593, 0x25AE, 0x25AF]
              + JAMO_CODES)
GRID_BOTTOM, GRID_TOP = -293, 1069
CELL = GRID_TOP - GRID_BOTTOM

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def vertical_metrics(font):
    hhea, os2 = font["hhea"], font["OS/2"]
    return {
        "hhea": (hhea.ascent, -hhea.descent),
        "win": (os2.usWinAscent, os2.usWinDescent),
    }


def check_plex(name):
    font = TTFont(os.path.join(FONT_DIR, name))
    check(font.flavor is None and font.sfntVersion == "\x00\x01\x00\x00",
          f"{name}: not a plain TrueType file")
    check(font["head"].unitsPerEm == 1000, f"{name}: units per em {font['head'].unitsPerEm}")
    for table, metrics in vertical_metrics(font).items():
        check(metrics == (1025, 275), f"{name}: {table} ascent/descent {metrics}")
    cmap = font.getBestCmap()
    for text in "AZaz09[]{}/.#:+":
        glyph = cmap.get(ord(text))
        check(glyph is not None and font["hmtx"][glyph][0] == 600,
              f"{name}: advance of {text!r} is not 600")
    widths = {width for width, _ in font["hmtx"].metrics.values() if width}
    check(widths == {600}, f"{name}: non-zero advances {sorted(widths)}")


def bounds(font, glyph):
    pen = BoundsPen(font.getGlyphSet())
    font.getGlyphSet()[glyph].draw(pen)
    return pen.bounds


def ink_rows(font, glyph):
    """Horizontal extents of the glyph's outline, contour by contour."""
    glyf = font["glyf"][glyph]
    coords, ends, _ = glyf.getCoordinates(font["glyf"])
    start, boxes = 0, []
    for end in ends:
        xs = [x for x, _ in coords[start:end + 1]]
        ys = [y for _, y in coords[start:end + 1]]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
        start = end + 1
    return boxes


def check_grid():
    name = "QuorvelGrid-Regular.ttf"
    font = TTFont(os.path.join(FONT_DIR, name))
    check(font["head"].unitsPerEm == 1000, f"{name}: units per em {font['head'].unitsPerEm}")
    for table, metrics in vertical_metrics(font).items():
        check(metrics == (1069, 293), f"{name}: {table} ascent/descent {metrics}")
    os2 = font["OS/2"]
    check((os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap) == (1069, -293, 0),
          f"{name}: typo metrics {(os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap)}")
    check(font["hhea"].lineGap == 0, f"{name}: line gap {font['hhea'].lineGap}")

    cmap = font.getBestCmap()
    check(sorted(cmap) == sorted(GRID_CODES),
          f"{name}: code points {[hex(c) for c in sorted(set(cmap) ^ set(GRID_CODES))]} differ")
    advances = {glyph: font["hmtx"][glyph][0] for glyph in font.getGlyphOrder()}
    check(set(advances.values()) == {600}, f"{name}: advances {advances}")

    box = {code: bounds(font, cmap[code]) for code in GRID_CODES if code in cmap}
    if len(box) != len(GRID_CODES):
        return

    for code in (0x2500, 0x2501, 0x253C):
        check(box[code][0] == 0 and box[code][2] == 600, f"{name}: U+{code:04X} misses the side edges")
    for code in (0x2502, 0x2503, 0x253C, 0x2571, 0x2572):
        check(box[code][1] == GRID_BOTTOM and box[code][3] == GRID_TOP,
              f"{name}: U+{code:04X} misses the top or bottom edge")
    # A light and a heavy line of one direction share their centre line, and
    # the cross meets the straight lines where they cross the edges.
    for a, b in ((0x2500, 0x2501), (0x2502, 0x2503)):
        axis = 1 if a == 0x2500 else 0
        check(box[a][axis] + box[a][axis + 2] == box[b][axis] + box[b][axis + 2],
              f"{name}: U+{a:04X} and U+{b:04X} are not centred alike")
    def edge_points(code, keep):
        coords = font["glyf"][cmap[code]].getCoordinates(font["glyf"])[0]
        return sorted({p for p in coords if keep(p)})

    cross_left = [y for _, y in edge_points(0x253C, lambda p: p[0] == 0)]
    line_left = [y for _, y in edge_points(0x2500, lambda p: p[0] == 0)]
    cross_bottom = [x for x, _ in edge_points(0x253C, lambda p: p[1] == GRID_BOTTOM)]
    line_bottom = [x for x, _ in edge_points(0x2502, lambda p: p[1] == GRID_BOTTOM)]
    check(cross_left == line_left and cross_bottom == line_bottom,
          f"{name}: U+253C meets the edges at {cross_left}/{cross_bottom}, the lines at {line_left}/{line_bottom}")

    # Diagonals: the stroke's ends at the top and the bottom are the same
    # width, so one continues the next across a shared corner.
    for code in (0x2571, 0x2572):
        coords = font["glyf"][cmap[code]].getCoordinates(font["glyf"])[0]
        top = sorted(x for x, y in coords if y == GRID_TOP)
        bottom = sorted(x for x, y in coords if y == GRID_BOTTOM)
        rising = code == 0x2571
        check(len(top) == 2 and len(bottom) == 2, f"{name}: U+{code:04X} ends are not cut flat")
        if len(top) == 2 and len(bottom) == 2:
            shifted = [x - 600 for x in top] if rising else [x + 600 for x in top]
            check(shifted == bottom, f"{name}: U+{code:04X} top end {top} does not continue bottom end {bottom}")

    for eighths in range(1, 9):
        code = 0x2580 + eighths
        x0, y0, x1, y1 = box[code]
        check((x0, y0, x1) == (0, GRID_BOTTOM, 600), f"{name}: U+{code:04X} does not fill the cell bottom")
        check(abs((y1 - y0) - CELL * eighths / 8) <= 0.5,
              f"{name}: U+{code:04X} is {y1 - y0} units tall, not {eighths}/8 of {CELL}")
    check(box[0x2588] == (0, GRID_BOTTOM, 600, GRID_TOP), f"{name}: U+2588 is not the full cell")

    # Shades: a quarter, a half and three quarters of the cell, inside it.
    shares = []
    for code in (0x2591, 0x2592, 0x2593):
        rows = ink_rows(font, cmap[code])
        area = sum((x1 - x0) * (y1 - y0) for x0, y0, x1, y1 in rows)
        shares.append(area / (600 * CELL))
        x0, y0, x1, y1 = box[code]
        check(x0 >= 0 and y0 >= GRID_BOTTOM and x1 <= 600 and y1 <= GRID_TOP,
              f"{name}: U+{code:04X} spills out of the cell")
    check([round(s, 3) for s in shares] == [0.25, 0.5, 0.75], f"{name}: shade coverage {shares}")

    check(box[0x25AE] == box[0x25AF], f"{name}: U+25AE and U+25AF differ in size")

    # Letters: inked, inside their own cell, each its own shape, and filled
    # as drawn: the signed contour areas (clockwise positive) add up to ink
    # that fits the glyph's box, which a hole wound the wrong way or two
    # overlapping strokes would break.
    shapes = set()
    for code in JAMO_CODES:
        x0, y0, x1, y1 = box[code]
        check(0 <= x0 < x1 <= 600 and GRID_BOTTOM <= y0 < y1 <= GRID_TOP,
              f"{name}: U+{code:04X} at {box[code]} leaves its cell")
        ink = sum(-signed_area(contour) for contour in contours(font, cmap[code]))
        check(0 < ink <= (x1 - x0) * (y1 - y0), f"{name}: U+{code:04X} inks {ink} units in a box of {box[code]}")
        check(not any(overlap(a, b) for a, b in rectangle_pairs(font, cmap[code])),
              f"{name}: U+{code:04X} has overlapping strokes")
        shapes.add(tuple(font["glyf"][cmap[code]].getCoordinates(font["glyf"])[0]))
    check(len(shapes) == len(JAMO_CODES), f"{name}: two letters share one outline")


def contours(font, glyph):
    coords, ends, _ = font["glyf"][glyph].getCoordinates(font["glyf"])
    start, out = 0, []
    for end in ends:
        out.append(list(coords[start:end + 1]))
        start = end + 1
    return out


def signed_area(points):
    """Shoelace area: positive counter-clockwise in a y-up system."""
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def rectangle_pairs(font, glyph):
    """Pairs of the glyph's axis-aligned four-point contours, as boxes."""
    boxes = [(min(x for x, _ in c), min(y for _, y in c), max(x for x, _ in c), max(y for _, y in c))
             for c in contours(font, glyph) if len(c) == 4 and signed_area(c) < 0]
    return [(a, b) for i, a in enumerate(boxes) for b in boxes[i + 1:]]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def main():
    for name in ("IBMPlexMono-Regular.ttf", "IBMPlexMono-Medium.ttf", "IBMPlexMono-SemiBold.ttf"):
        check_plex(name)
    check_grid()
    for message in failures:
        print("FAIL", message)
    print(f"fonts: {'FAILED' if failures else 'ok'} ({FONT_DIR})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
