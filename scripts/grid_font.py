#!/usr/bin/python3
"""Generates QuorvelGrid-Regular.ttf, the console's own box, block and shade
glyphs, drawn so that they tile seamlessly in a monospace grid, and the
fourteen Hangul consonants of the spectrum texture at the same advance, so
that no texture cell falls to a wider fallback glyph.

The cell is one advance wide (600 units) and ascent + descent tall
(1069 + 293 = 1362 units, from y = -293 to y = 1069). Box lines run to the cell
edges, eighth blocks stand on the cell bottom, shade patterns have an even
period in both directions so neighbouring cells continue them.

Usage: grid_font.py OUTPUT.ttf
"""

import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.O_S_2f_2 import Panose

UNITS_PER_EM = 1000
ADVANCE = 600
ASCENT = 1069
DESCENT = 293
BOTTOM = -DESCENT
TOP = ASCENT
CELL_HEIGHT = ASCENT + DESCENT
MID_X = ADVANCE // 2
MID_Y = (TOP + BOTTOM) // 2
LIGHT = 80
HEAVY = 160
# Fixed so that every build writes the same bytes (seconds since 1904).
TIMESTAMP = 3786825600


def rect(x0, y0, x1, y1):
    """A clockwise rectangle, the filled direction of TrueType outlines."""
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def horizontal(weight):
    return [rect(0, MID_Y - weight // 2, ADVANCE, MID_Y + weight // 2)]


def vertical(weight):
    return [rect(MID_X - weight // 2, BOTTOM, MID_X + weight // 2, TOP)]


def cross(weight):
    # One outline rather than two overlapping bars, so no rasteriser can
    # cancel or double the middle.
    h = weight // 2
    x0, x1 = MID_X - h, MID_X + h
    y0, y1 = MID_Y - h, MID_Y + h
    return [[(0, y0), (0, y1), (x0, y1), (x0, TOP), (x1, TOP), (x1, y1),
             (ADVANCE, y1), (ADVANCE, y0), (x1, y0), (x1, BOTTOM),
             (x0, BOTTOM), (x0, y0)]]


def diagonal(rising):
    # A stroke through the two opposite corners, cut at the top and bottom
    # edges only: the ends overhang the sides by half a stroke, so a diagonal
    # run of cells joins without a pinch at the shared corners.
    half = 44
    if rising:
        return [[(-half, BOTTOM), (ADVANCE - half, TOP), (ADVANCE + half, TOP),
                 (half, BOTTOM)]]
    return [[(-half, TOP), (half, TOP), (ADVANCE + half, BOTTOM),
             (ADVANCE - half, BOTTOM)]]


def lower_eighths(count):
    # 1362 is not a multiple of 8: each top edge is the nearest font unit.
    return [rect(0, BOTTOM, ADVANCE, BOTTOM + round(CELL_HEIGHT * count / 8))]


SHADE_COLUMNS = 4
SHADE_ROWS = 6  # 1362 / 6 = 227 exactly


def shade(filled):
    """Sub-cells of a 4 x 6 raster for which filled(column, row) holds;
    runs in a row merge into one rectangle. Both counts are even, so a
    pattern with period 2 continues across cell edges."""
    width = ADVANCE // SHADE_COLUMNS
    height = CELL_HEIGHT // SHADE_ROWS
    contours = []
    for row in range(SHADE_ROWS):
        y0 = BOTTOM + row * height
        column = 0
        while column < SHADE_COLUMNS:
            if not filled(column, row):
                column += 1
                continue
            start = column
            while column < SHADE_COLUMNS and filled(column, row):
                column += 1
            contours.append(rect(start * width, y0, column * width, y0 + height))
    return contours


RECT_LEFT, RECT_RIGHT = 140, 460
RECT_BOTTOM = BOTTOM + round(CELL_HEIGHT / 8)
RECT_TOP = TOP - round(CELL_HEIGHT / 8)
RECT_STROKE = 70


def white_rectangle():
    s = RECT_STROKE
    outer = rect(RECT_LEFT, RECT_BOTTOM, RECT_RIGHT, RECT_TOP)
    inner = list(reversed(rect(RECT_LEFT + s, RECT_BOTTOM + s, RECT_RIGHT - s, RECT_TOP - s)))
    return [outer, inner]


# The Hangul consonants: single-stroke letters on the cap band of the text
# font, drawn from rectangles that only touch, a wedge for the siot shape and
# polygon rings, so no two contours overlap.
JAMO_LEFT, JAMO_RIGHT = 100, 500
JAMO_BOTTOM, JAMO_TOP = 0, 660
JAMO_MID = (JAMO_BOTTOM + JAMO_TOP) // 2
STROKE = 80


def ring(cx, cy, rx, ry, stroke, points=28):
    """An elliptic ring: the outer contour clockwise, the inner one reversed."""
    def ellipse(ax, ay):
        return [(round(cx - ax * math.cos(2 * math.pi * i / points)),
                 round(cy + ay * math.sin(2 * math.pi * i / points))) for i in range(points)]
    return [ellipse(rx, ry), list(reversed(ellipse(rx - stroke, ry - stroke)))]


def wedge(top):
    """The siot shape: two legs from a flat apex at `top` down to the bottom corners."""
    half, foot = STROKE // 2, STROKE + 20
    return [[(JAMO_LEFT, JAMO_BOTTOM), (MID_X - half, top), (MID_X + half, top),
             (JAMO_RIGHT, JAMO_BOTTOM), (JAMO_RIGHT - foot, JAMO_BOTTOM),
             (MID_X, top - STROKE - 40), (JAMO_LEFT + foot, JAMO_BOTTOM)]]


def jamo():
    l, r, b, t, m, s = JAMO_LEFT, JAMO_RIGHT, JAMO_BOTTOM, JAMO_TOP, JAMO_MID, STROKE
    top_bar = rect(l, t - s, r, t)
    bottom_bar = rect(l, b, r, b + s)
    middle_bar = rect(l, m - s // 2, r, m + s // 2)
    # A short stem over a bar, for chieut and hieut.
    stem_top = t - 130
    stem = rect(MID_X - s // 2, stem_top, MID_X + s // 2, t)
    cap_bar = rect(l, stem_top - s, r, stem_top)
    return {
        0x3131: [top_bar, rect(r - s, b, r, t - s)],
        0x3134: [rect(l, b + s, l + s, t), bottom_bar],
        0x3137: [top_bar, rect(l, b + s, l + s, t - s), bottom_bar],
        0x3139: [top_bar, rect(r - s, m + s // 2, r, t - s), middle_bar,
                 rect(l, b + s, l + s, m - s // 2), bottom_bar],
        0x3141: [rect(l, b, r, t), list(reversed(rect(l + s, b + s, r - s, t - s)))],
        0x3142: [rect(l, b, l + s, t), rect(r - s, b, r, t),
                 rect(l + s, m - s // 2, r - s, m + s // 2), rect(l + s, b, r - s, b + s)],
        0x3145: wedge(t),
        0x3147: ring(MID_X, m, (r - l) // 2, (t - b) // 2 - 40, s),
        0x3148: [top_bar] + wedge(t - s),
        0x314A: [stem, cap_bar] + wedge(stem_top - s),
        0x314B: [top_bar, rect(r - s, b, r, t - s), rect(l, m - s // 2, r - s, m + s // 2)],
        0x314C: [top_bar, rect(l, m + s // 2, l + s, t - s), middle_bar,
                 rect(l, b + s, l + s, m - s // 2), bottom_bar],
        0x314D: [top_bar, rect(l + 70, b + s, l + 70 + s, t - s),
                 rect(r - 70 - s, b + s, r - 70, t - s), bottom_bar],
        0x314E: [stem, cap_bar] + ring(MID_X, (b + stem_top - s - 40) // 2, 170,
                                       (stem_top - s - 40 - b) // 2, s),
    }


GLYPHS = {
    0x2500: horizontal(LIGHT),
    0x2501: horizontal(HEAVY),
    0x2502: vertical(LIGHT),
    0x2503: vertical(HEAVY),
    0x253C: cross(LIGHT),
    0x2571: diagonal(rising=True),
    0x2572: diagonal(rising=False),
    **{0x2580 + n: lower_eighths(n) for n in range(1, 9)},
    0x2591: shade(lambda c, r: c % 2 == 0 and r % 2 == 0),
    0x2592: shade(lambda c, r: (c + r) % 2 == 0),
    0x2593: shade(lambda c, r: c % 2 == 0 or r % 2 == 0),
    0x25AE: [rect(RECT_LEFT, RECT_BOTTOM, RECT_RIGHT, RECT_TOP)],
    0x25AF: white_rectangle(),
    **jamo(),
}


def draw(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pen.moveTo(contour[0])
        for point in contour[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def monospaced_panose():
    panose = Panose()
    for field in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                  "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(panose, field, 0)
    panose.bFamilyType = 2  # Latin text
    panose.bProportion = 9  # monospaced
    return panose


def build(path):
    names = {code: "uni%04X" % code for code in GLYPHS}
    order = [".notdef"] + [names[code] for code in sorted(GLYPHS)]

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.updateHead(created=TIMESTAMP, modified=TIMESTAMP)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(names)
    glyphs = {".notdef": draw([])}
    glyphs.update({names[code]: draw(contours) for code, contours in GLYPHS.items()})
    builder.setupGlyf(glyphs)
    metrics = {}
    for name, glyph in glyphs.items():
        metrics[name] = (ADVANCE, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    builder.setupNameTable({
        "familyName": "Quorvel Grid",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Quorvel Grid Regular",
        "fullName": "Quorvel Grid Regular",
        "psName": "QuorvelGrid-Regular",
        "version": "Version 1.000",
    })
    builder.setupOS2(
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        xAvgCharWidth=ADVANCE, usWeightClass=400,
        fsSelection=0x40 | 0x80,  # REGULAR, USE_TYPO_METRICS
        panose=monospaced_panose(), version=4,
    )
    builder.setupPost(isFixedPitch=1)
    builder.font.recalcTimestamp = False
    builder.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: grid_font.py OUTPUT.ttf")
    build(sys.argv[1])
