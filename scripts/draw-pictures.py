#!/usr/bin/env python3
"""Draws the pictures of the program folder and writes them as GIF89a files.

Shapes are signed-distance functions (negative inside), rendered with soft
edges, flattened onto a light matte close to the page colours of the default
style, reduced to a palette and LZW-coded by the small encoder below. Only the
Python standard library is used, so the pictures can be rebuilt anywhere.

Usage: draw-pictures.py [--check] [DATA_FOLDER]
  DATA_FOLDER defaults to the data/ folder beside this script's folder.
  --check     decodes every written file again and compares it pixel by pixel.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------- colours --

INK = (74, 50, 38)
WHITE = (255, 255, 255)
PAPER_SHADE = (232, 224, 212)
RULE = (176, 164, 150)
HONEY = (246, 193, 91)
HONEY_DARK = (222, 158, 60)
HONEY_LIGHT = (253, 226, 160)
CORAL = (232, 106, 76)
CORAL_DARK = (190, 72, 48)
CORAL_LIGHT = (250, 196, 178)
TEAL = (42, 157, 143)
TEAL_DARK = (28, 112, 102)
TEAL_LIGHT = (178, 226, 216)
SKY = (92, 168, 222)
SKY_DARK = (48, 112, 172)
SKY_LIGHT = (198, 228, 246)
LEAF = (110, 178, 80)
LEAF_DARK = (66, 128, 50)
LEAF_LIGHT = (206, 234, 184)
PLUM = (150, 96, 172)
PLUM_LIGHT = (224, 204, 236)
RED = (214, 64, 54)
GREEN = (72, 168, 86)
AMBER = (232, 150, 52)
NAVY = (44, 62, 112)
FILM = (70, 58, 54)
SKIN = (248, 210, 174)
BLUSH = (240, 140, 130)
HAIR_BROWN = (128, 78, 44)
HAIR_GREY = (206, 204, 210)
GINGER = (238, 146, 60)
TAN = (214, 170, 120)
TAN_DARK = (150, 100, 62)
PINK = (240, 130, 150)

# Edge pixels are blended with this colour: it sits between the page colours
# of the default style, so the soft edges look right on all of them.
MATTE = (255, 246, 230)


def mix(a, b, t):
    """The colour a fraction t of the way from a to b."""
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vertical(top, bottom, y0, y1):
    """A gradient fill from colour top at y0 to bottom at y1."""
    span = max(y1 - y0, 1e-6)
    return lambda x, y: mix(top, bottom, min(max((y - y0) / span, 0.0), 1.0))


# ------------------------------------------------------------------ shapes --
# Every shape is a function (x, y) -> signed distance in pixels.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry, degrees=0.0):
    ca, sa = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def sdf(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        k0 = math.hypot(u / rx, v / ry)
        k1 = math.hypot(u / (rx * rx), v / (ry * ry))
        return -min(rx, ry) if k1 == 0 else k0 * (k0 - 1.0) / k1
    return sdf


def box(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else ((x - ax) * dx + (y - ay) * dy) / length2
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def polygon(points):
    edges = list(zip(points, points[1:] + points[:1]))

    def sdf(x, y):
        distance, inside = float("inf"), False
        for (ax, ay), (bx, by) in edges:
            distance = min(distance, _segment_distance(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -distance if inside else distance
    return sdf


def line(x0, y0, x1, y1, width):
    """A stroke with round ends."""
    return lambda x, y: _segment_distance(x, y, x0, y0, x1, y1) - width / 2


def polyline(points, width):
    return union(*[line(a[0], a[1], b[0], b[1], width) for a, b in zip(points, points[1:])])


def arc(cx, cy, r, start, end, width):
    """A stroke along a circle from angle start to end (degrees, clockwise on
    screen, 0 pointing right), with round ends."""
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (start, end)]

    def sdf(x, y):
        angle = math.degrees(math.atan2(y - cy, x - cx))
        while angle < start:
            angle += 360.0
        if angle <= end:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return sdf


def star(cx, cy, outer, inner, points, degrees=-90.0):
    corners = []
    for i in range(points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.radians(degrees + i * 180.0 / points)
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(corners)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def shrink(shape, amount):
    return lambda x, y: shape(x, y) + amount


# ------------------------------------------------------------------ canvas --

class Canvas:
    """Premultiplied RGBA pixels, painted shape by shape."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, colour, alpha=1.0):
        for y in range(self.height):
            for x in range(self.width):
                cover = min(0.5 - shape(x + 0.5, y + 0.5), 1.0) * alpha
                if cover <= 0.0:
                    continue
                rgb = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                p = self.pixels[y * self.width + x]
                for i in range(3):
                    p[i] = p[i] * (1.0 - cover) + rgb[i] * cover
                p[3] = p[3] * (1.0 - cover) + cover

    def paint(self, shape, colour, outline=INK, width=1.25):
        """Fills the shape with an outline drawn just inside its edge."""
        if outline is None:
            self.fill(shape, colour)
            return
        self.fill(shape, outline)
        self.fill(shrink(shape, width), colour)

    def text(self, x, y, words, colour, scale=1.0):
        """Writes words in the 5x7 pixel font with its top left corner at x, y."""
        for glyph in words:
            rows = FONT[glyph]
            for row, bits in enumerate(rows):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        left, top = x + col * scale, y + row * scale
                        self.fill(box(left, top, left + scale, top + scale), colour)
            x += 6 * scale


FONT = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
}


# ------------------------------------------------------------ quantising --

def flatten(canvas):
    """Opaque RGB per pixel (None where the picture is transparent)."""
    result = []
    for r, g, b, a in canvas.pixels:
        if a < 0.4:
            result.append(None)
            continue
        rgb = tuple(int(round(min(max(c + (1.0 - a) * m, 0.0), 255.0)))
                    for c, m in zip((r, g, b), MATTE))
        result.append(rgb)
    return result


def median_cut(counts, limit):
    """Reduces a {colour: count} table to at most limit representative colours."""
    boxes = [sorted(counts.items())]
    while len(boxes) < limit:
        splittable = [b for b in boxes if len(b) > 1]
        if not splittable:
            break
        widest = max(splittable, key=lambda b: max(
            max(c[0][i] for c in b) - min(c[0][i] for c in b) for i in range(3)))
        channel = max(range(3), key=lambda i: max(c[0][i] for c in widest) - min(c[0][i] for c in widest))
        widest.sort(key=lambda c: (c[0][channel], c[0]))
        half, running, cut = sum(c[1] for c in widest) / 2, 0, 1
        for cut, item in enumerate(widest[:-1], start=1):
            running += item[1]
            if running >= half:
                break
        boxes.remove(widest)
        boxes += [widest[:cut], widest[cut:]]
    palette = []
    for b in boxes:
        total = sum(n for _, n in b)
        palette.append(tuple(int(round(sum(c[i] * n for c, n in b) / total)) for i in range(3)))
    return palette


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def to_indexed(canvas):
    """Palette (index 0 is the transparent entry) and one index per pixel."""
    flat = flatten(canvas)
    counts = {}
    for rgb in flat:
        if rgb is not None:
            counts[rgb] = counts.get(rgb, 0) + 1
    colours = sorted(counts) if len(counts) <= 255 else median_cut(counts, 255)
    palette = [MATTE] + colours
    lookup = {rgb: 1 + nearest(colours, rgb) for rgb in counts}
    return palette, [0 if rgb is None else lookup[rgb] for rgb in flat]


# ------------------------------------------------------------- GIF coding --

class BitWriter:
    """Packs variable-width codes least significant bit first, as GIF wants."""

    def __init__(self):
        self.data, self.acc, self.bits = bytearray(), 0, 0

    def write(self, code, width):
        self.acc |= code << self.bits
        self.bits += width
        while self.bits >= 8:
            self.data.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def finish(self):
        if self.bits:
            self.data.append(self.acc & 0xFF)
        return bytes(self.data)


def lzw_encode(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, table = BitWriter(), {}
    width, next_code = min_size + 1, end + 1
    out.write(clear, width)
    prefix = indices[0]
    for k in indices[1:]:
        if (prefix, k) in table:
            prefix = table[(prefix, k)]
            continue
        out.write(prefix, width)
        if next_code < 4096:
            table[(prefix, k)] = next_code
            next_code += 1
            # The decoder adds each entry one code later than we do, so it
            # widens its codes when our next code passes the power of two.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            out.write(clear, width)
            table, width, next_code = {}, min_size + 1, end + 1
        prefix = k
    out.write(prefix, width)
    out.write(end, width)
    return out.finish()


def sub_blocks(data):
    chunks = [data[i:i + 255] for i in range(0, len(data), 255)]
    return b"".join(bytes([len(c)]) + c for c in chunks) + b"\x00"


def gif_bytes(width, height, palette, indices):
    """A GIF89a file with one image and palette entry 0 as transparent."""
    bits = max(1, (len(palette) - 1).bit_length())
    table = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF0 | (bits - 1), 0, 0)
    colours = b"".join(bytes(c) for c in table)
    control = b"\x21\xF9\x04\x01\x00\x00\x00\x00"
    image = b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_size = max(2, bits)
    body = bytes([min_size]) + sub_blocks(lzw_encode(indices, min_size))
    return head + colours + control + image + body + b"\x3B"


def gif_decode(data):
    """Reads back a file written by gif_bytes: (width, height, palette, indices)."""
    width, height, packed = struct.unpack("<HHB", data[6:11])
    size = 1 << ((packed & 7) + 1)
    palette = [tuple(data[13 + 3 * i:16 + 3 * i]) for i in range(size)]
    pos = 13 + 3 * size
    while data[pos] == 0x21:
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    assert data[pos] == 0x2C, "image descriptor expected"
    pos += 10
    min_size, pos = data[pos], pos + 1
    raw = bytearray()
    while data[pos]:
        raw += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    return width, height, palette, lzw_decode(bytes(raw), min_size)


def lzw_decode(raw, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    acc = bits = pos = 0
    width, table, previous, out = min_size + 1, None, None, []
    while True:
        while bits < width:
            acc |= raw[pos] << bits
            pos, bits = pos + 1, bits + 8
        code, acc, bits = acc & ((1 << width) - 1), acc >> width, bits - width
        if code == clear:
            table = [[i] for i in range(clear)] + [None, None]
            width, previous = min_size + 1, None
            continue
        if code == end:
            return out
        if previous is None:
            entry = table[code]
        else:
            entry = table[code] if code < len(table) else previous + previous[:1]
            if len(table) < 4096:
                table.append(previous + entry[:1])
        out += entry
        previous = entry
        if len(table) == (1 << width) and width < 12:
            width += 1


# ----------------------------------------------------------- shared parts --

def page(c, x0=7, y0=2, x1=25, y1=30, fold=6, paper=WHITE):
    """A sheet of paper with a folded corner."""
    c.paint(polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]), paper)
    c.paint(polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), PAPER_SHADE)


def folder(c, x0=3, y0=5, x1=29, y1=27):
    """A manila folder: the back with its tab, then the front."""
    tab_right = x0 + (x1 - x0) * 0.42
    back = union(box(x0, y0, tab_right, y0 + 6, 2), box(x0, y0 + 3, x1, y1, 2))
    c.paint(back, HONEY_DARK)
    front = box(x0, y0 + 6, x1, y1, 2)
    c.paint(front, vertical(HONEY_LIGHT, HONEY, y0 + 6, y1))


def round_button(c, colour, size=32):
    middle = size / 2
    c.paint(circle(middle, middle, middle - 1.5), vertical(mix(colour, WHITE, 0.25), colour, 2, size - 2))


def note(c, x, y, scale, colour, outline=INK):
    """Two beamed eighth notes; (x, y) is the left head's centre."""
    s = scale
    heads = union(ellipse(x, y, 3.4 * s, 2.5 * s, -20), ellipse(x + 10 * s, y - 3 * s, 3.4 * s, 2.5 * s, -20))
    stems = union(box(x + 1.8 * s, y - 14 * s, x + 3.6 * s, y), box(x + 11.8 * s, y - 17 * s, x + 13.6 * s, y - 3 * s))
    beam = polygon([(x + 1.8 * s, y - 14 * s), (x + 13.6 * s, y - 17.5 * s),
                    (x + 13.6 * s, y - 13.5 * s), (x + 1.8 * s, y - 10 * s)])
    c.paint(union(heads, stems, beam), colour, outline, 1.2)


# --------------------------------------------------------------- the icons --

def draw_folder(c):
    folder(c)


def draw_httpfolder(c):
    folder(c, 2, 3, 26, 24)
    globe = circle(22.5, 22.5, 8.5)
    c.paint(globe, vertical(SKY_LIGHT, SKY, 14, 31))
    land = union(ellipse(19, 19.5, 4, 2.6, 20), ellipse(25.5, 26, 3.6, 2.4, -30))
    c.fill(intersect(land, shrink(globe, 1.2)), LEAF)
    c.fill(intersect(subtract(ellipse(22.5, 22.5, 3.6, 7.6), ellipse(22.5, 22.5, 2.7, 6.7)), globe), SKY_DARK)
    c.fill(intersect(line(14, 22.5, 31, 22.5, 0.9), globe), SKY_DARK)
    c.fill(subtract(globe, shrink(globe, 1.25)), INK)


def draw_musicfolder(c):
    folder(c, 2, 3, 26, 24)
    c.paint(circle(22.5, 22.5, 8.5), vertical(CORAL_LIGHT, CORAL, 14, 31))
    c.fill(ellipse(20.3, 26.2, 2.7, 2.0, -20), WHITE)
    c.fill(box(21.7, 17, 23.2, 26), WHITE)
    c.fill(polygon([(23.2, 17), (27, 19.5), (27, 21.5), (23.2, 19.5)]), WHITE)


def draw_photofolder(c):
    folder(c, 2, 3, 26, 24)
    c.paint(box(12, 13, 31, 29, 1.5), WHITE)
    window = box(14.2, 15.2, 28.8, 26.8)
    c.fill(window, vertical(SKY_LIGHT, SKY, 15, 27))
    c.fill(circle(25, 18.5, 2.2), HONEY)
    c.fill(intersect(ellipse(18, 29, 9, 6.5), window), LEAF)
    c.fill(intersect(ellipse(27, 30, 7, 6), window), LEAF_DARK)


def draw_libraryfolder(c):
    folder(c, 2, 3, 26, 24)
    for x0, top, colour in ((13, 14, CORAL), (18, 12, TEAL), (23, 15, PLUM)):
        c.paint(box(x0, top, x0 + 5.2, 30, 1), colour)
        c.fill(box(x0 + 1.2, top + 3, x0 + 4, top + 4.2), WHITE)
        c.fill(box(x0 + 1.2, 25, x0 + 4, 26.2), WHITE)


def draw_music(c):
    note(c, 9, 25, 1.0, vertical(TEAL_LIGHT, TEAL, 6, 28))


def draw_video(c):
    c.paint(box(3, 6, 29, 26, 2), FILM)
    for x in range(5, 27, 4):
        c.fill(box(x, 7.5, x + 2, 9.5, 0.5), WHITE)
        c.fill(box(x, 22.5, x + 2, 24.5, 0.5), WHITE)
    c.fill(box(5, 11, 27, 21, 1), vertical(SKY_LIGHT, SKY, 11, 21))
    c.fill(polygon([(13.5, 12.5), (13.5, 19.5), (20, 16)]), WHITE)


def draw_textfile(c):
    page(c)
    for y in range(10, 27, 3):
        right = 21 if y % 2 else 22.5
        c.fill(box(10, y, right if y > 10 else 17, y + 1.2), RULE)


def draw_htmlfile(c):
    page(c)
    c.fill(polyline([(14, 13), (10.5, 17.5), (14, 22)], 1.9), CORAL)
    c.fill(polyline([(18, 13), (21.5, 17.5), (18, 22)], 1.9), CORAL)
    c.fill(line(17.3, 12, 14.7, 23, 1.7), TEAL)


def draw_pdffile(c):
    page(c)
    c.fill(box(10, 7, 18, 8.2), RULE)
    c.fill(box(10, 10, 21, 11.2), RULE)
    c.paint(box(3, 16, 24, 27, 1.5), RED, CORAL_DARK, 1.0)
    c.text(5, 18, "PDF", WHITE)


def draw_zipfile(c):
    page(c, paper=PLUM_LIGHT)
    for i, y in enumerate(range(3, 20, 2)):
        left = 14 if i % 2 == 0 else 16
        c.fill(box(left, y, left + 2, y + 1.2), INK)
    c.paint(box(13, 19, 19, 27.5, 1.5), HONEY)
    c.fill(box(15, 22.5, 17, 25.5, 0.8), INK)


def draw_misc(c):
    page(c)
    for x, colour in ((11.5, CORAL), (16, HONEY), (20.5, TEAL)):
        c.fill(circle(x, 19, 1.8), colour)


def arrow_right():
    return polygon([(8, 13), (15.5, 13), (15.5, 8), (24.5, 16), (15.5, 24), (15.5, 19), (8, 19)])


def draw_next(c):
    round_button(c, CORAL)
    c.fill(arrow_right(), WHITE)


def draw_prev(c):
    round_button(c, CORAL)
    right = arrow_right()
    c.fill(lambda x, y: right(32 - x, y), WHITE)


def draw_question(c):
    c.paint(circle(8, 8, 7.3), vertical(SKY_LIGHT, SKY, 1, 15), SKY_DARK, 1.0)
    c.fill(arc(8, 6.2, 2.5, 180, 405, 1.7), WHITE)
    c.fill(line(8, 8.9, 8, 9.9, 1.7), WHITE)
    c.fill(circle(8, 12.2, 1.05), WHITE)


def draw_yes(c):
    round_button(c, GREEN)
    c.fill(polyline([(9, 16.5), (14, 21.5), (23, 11)], 3.6), WHITE)


def draw_no(c):
    round_button(c, RED)
    c.fill(line(10.5, 10.5, 21.5, 21.5, 3.6), WHITE)
    c.fill(line(21.5, 10.5, 10.5, 21.5, 3.6), WHITE)


def draw_cancel(c):
    round_button(c, AMBER)
    c.fill(arc(17.5, 17, 5.5, -90, 90, 3.2), WHITE)
    c.fill(line(17.5, 22.5, 11, 22.5, 3.2), WHITE)
    c.fill(line(17.5, 11.5, 13, 11.5, 3.2), WHITE)
    c.fill(polygon([(7.5, 11.5), (13.5, 6.5), (13.5, 16.5)]), WHITE)


def draw_new(c):
    c.paint(star(16, 16, 15.5, 12, 14), vertical(HONEY_LIGHT, HONEY, 1, 31), HONEY_DARK, 1.2)
    c.text(7, 12.5, "NEW", CORAL_DARK, 1.0)


def draw_plugin(c):
    body = box(5, 10, 23, 28, 2)
    knobs = union(circle(14, 7.5, 4), circle(25.5, 19, 4))
    c.paint(subtract(union(body, knobs), circle(5, 19, 3.2)), vertical(TEAL_LIGHT, TEAL, 3, 28))


def draw_heart(c):
    heart = union(circle(11, 12, 6.8), circle(21, 12, 6.8),
                  polygon([(4.7, 15), (16, 7), (27.3, 15), (16, 28)]))
    c.paint(heart, vertical(CORAL, RED, 5, 28))
    c.fill(ellipse(10, 10.5, 2.6, 1.6, -35), WHITE, 0.8)


def draw_star_magnet(c):
    c.paint(star(16, 17, 15, 6.5, 5), vertical(HONEY_LIGHT, HONEY_DARK, 2, 30))
    c.fill(ellipse(13, 12, 1.6, 1.0, -40), WHITE, 0.8)


def draw_button_magnet(c):
    c.paint(circle(16, 16, 13.5), vertical(SKY, SKY_DARK, 3, 30))
    c.fill(circle(16, 16, 8.5), vertical(SKY_DARK, SKY, 8, 25))
    c.fill(arc(16, 16, 11, 195, 255, 1.8), WHITE, 0.8)
    c.fill(ellipse(13, 12.5, 2.4, 1.5, -40), WHITE, 0.6)


def draw_clover(c):
    leaves = union(circle(11.5, 11.5, 6), circle(20.5, 11.5, 6), circle(11.5, 20.5, 6), circle(20.5, 20.5, 6))
    c.fill(line(20, 21, 27, 29.5, 3.4), INK)
    c.fill(line(20, 21, 27, 29.5, 1.4), LEAF_DARK)
    c.paint(leaves, vertical(LEAF_LIGHT, LEAF, 4, 27))
    c.fill(circle(16, 16, 2), LEAF_DARK)


def draw_flower(c):
    petals = union(*[circle(16 + 8.3 * math.cos(math.radians(a)), 16 + 8.3 * math.sin(math.radians(a)), 5.8)
                     for a in range(0, 360, 60)])
    c.paint(petals, vertical(CORAL_LIGHT, AMBER, 2, 30))
    c.paint(circle(16, 16, 5), HONEY)


def draw_butterfly(c):
    wings = union(ellipse(9.5, 11, 7, 6, 30), ellipse(22.5, 11, 7, 6, -30),
                  ellipse(10.5, 22, 5, 4.5, -30), ellipse(21.5, 22, 5, 4.5, 30))
    c.paint(wings, vertical(PLUM_LIGHT, PLUM, 4, 28))
    for x, y in ((9.5, 11), (22.5, 11)):
        c.fill(circle(x, y, 2.4), HONEY)
    c.paint(ellipse(16, 16.5, 2.2, 10), FILM, INK, 1.0)
    c.fill(polyline([(15, 7), (12.5, 2.5)], 1.1), INK)
    c.fill(polyline([(17, 7), (19.5, 2.5)], 1.1), INK)


def draw_house(c):
    c.fill(box(41, 11, 48, 30), INK)
    c.fill(box(42.2, 12.2, 46.8, 30), CORAL_DARK)
    c.paint(box(13, 27, 51, 57, 1.5), vertical(HONEY_LIGHT, HONEY, 27, 57), INK, 1.6)
    c.paint(polygon([(6, 31), (32, 6), (58, 31)]), vertical(CORAL, CORAL_DARK, 6, 31), INK, 1.6)
    for x0 in (17, 39):
        c.paint(box(x0, 34, x0 + 9, 43, 1), SKY_LIGHT, INK, 1.4)
        c.fill(box(x0 + 3.9, 34, x0 + 5.1, 43), INK)
        c.fill(box(x0, 37.9, x0 + 9, 39.1), INK)
    c.paint(union(box(28, 42, 36, 57), circle(32, 42, 4)), vertical(TEAL, TEAL_DARK, 38, 57), INK, 1.4)
    c.fill(circle(34.3, 50, 0.9), HONEY)
    heart = union(circle(30.2, 20.5, 2.4), circle(33.8, 20.5, 2.4), polygon([(27.9, 21.4), (36.1, 21.4), (32, 26)]))
    c.fill(heart, WHITE)


def draw_quill(c):
    """The site's icon: a quill on a teal tile, drawn for 32 pixels."""
    c.fill(box(0, 0, 32, 32, 7), vertical(TEAL, TEAL_DARK, 0, 32))
    vane = polygon([(7, 26), (12, 16), (19, 8.5), (27.5, 4), (25.5, 11), (20, 18), (13, 23.5)])
    c.paint(vane, (255, 248, 236), INK, 1.1)
    c.fill(line(7.5, 25.5, 25.5, 6, 1.4), CORAL)
    c.fill(line(7.5, 25.5, 5, 29, 1.6), INK)
    c.fill(circle(4.6, 29.4, 1.3), INK)


# ---------------------------------------------------------------- the faces --

def face_base(c, backdrop, skin=SKIN):
    c.fill(circle(24, 24, 23.5), vertical(mix(backdrop, WHITE, 0.35), backdrop, 0, 48))
    c.paint(circle(24, 26, 15), skin, INK, 1.5)


def eyes(c, y=24.5, spread=6):
    for x in (24 - spread, 24 + spread):
        c.fill(ellipse(x, y, 1.9, 2.5), INK)
        c.fill(circle(x + 0.7, y - 0.9, 0.7), WHITE)


def cheeks(c, y=29.5, spread=9):
    for x in (24 - spread, 24 + spread):
        c.fill(ellipse(x, y, 2.6, 1.7), BLUSH, 0.6)


def smile(c, y=29, r=5.5):
    c.fill(arc(24, y, r, 25, 155, 1.7), INK)


def draw_captain(c):
    face_base(c, SKY)
    beard = union(ellipse(24, 34, 13.5, 9.5), ellipse(12, 28, 3, 6), ellipse(36, 28, 3, 6))
    c.paint(intersect(beard, circle(24, 26, 15.8)), WHITE, INK, 1.3)
    eyes(c, 23.5)
    cheeks(c, 27.5, 10)
    c.paint(union(ellipse(20.5, 31, 4.2, 2.2, 10), ellipse(27.5, 31, 4.2, 2.2, -10)), HAIR_GREY, INK, 1.0)
    c.fill(arc(24, 33.5, 3.2, 30, 150, 1.4), INK)
    cap = union(box(9, 6, 39, 17, 5), box(9, 11, 39, 17))
    c.paint(cap, vertical(NAVY, mix(NAVY, INK, 0.4), 6, 17), INK, 1.3)
    c.paint(box(9, 14, 39, 17.5), WHITE, INK, 1.0)
    c.paint(ellipse(24, 18.5, 14.5, 2.6), FILM, INK, 1.0)
    c.fill(circle(24, 10.5, 2.6), HONEY)
    c.fill(circle(24, 10.5, 1.1), HONEY_DARK)


def draw_guest(c):
    face_base(c, TEAL)
    hair = intersect(union(ellipse(24, 12.5, 14, 6.5), circle(17, 14, 5), circle(31, 14, 5)), circle(24, 26, 15.8))
    c.paint(hair, HAIR_BROWN, INK, 1.3)
    eyes(c)
    cheeks(c)
    smile(c)


def draw_grandma(c):
    face_base(c, PLUM)
    c.paint(circle(24, 7.5, 5), HAIR_GREY, INK, 1.3)
    hair = intersect(union(ellipse(24, 15, 15.5, 7.5), circle(11, 20, 4.5), circle(37, 20, 4.5)),
                     circle(24, 25, 17))
    c.paint(hair, HAIR_GREY, INK, 1.3)
    eyes(c, 24.5)
    for x in (18, 30):
        c.fill(subtract(circle(x, 24.5, 4.4), circle(x, 24.5, 3.3)), INK)
    c.fill(line(21.5, 24, 26.5, 24, 1.1), INK)
    cheeks(c, 30.5)
    smile(c, 30, 5)


def draw_girl(c):
    face_base(c, CORAL)
    for x in (7.5, 40.5):
        c.paint(circle(x, 29, 5.5), HAIR_BROWN, INK, 1.3)
        c.paint(circle(x + (3.5 if x < 24 else -3.5), 23.5, 2.2), CORAL, INK, 1.0)
    fringe = intersect(union(ellipse(24, 13, 15, 7), ellipse(17, 17, 6, 4), ellipse(31, 17, 6, 4)),
                       circle(24, 26, 15.8))
    c.paint(fringe, HAIR_BROWN, INK, 1.3)
    eyes(c, 25)
    cheeks(c, 30)
    smile(c, 29.5, 5)


def draw_boy(c):
    face_base(c, SKY)
    c.paint(intersect(ellipse(24, 15, 15, 6), circle(24, 26, 15.8)), GINGER, INK, 1.3)
    cap = union(box(10, 6, 38, 15, 6), box(10, 11, 38, 15))
    c.paint(cap, vertical(CORAL, CORAL_DARK, 6, 15), INK, 1.3)
    c.paint(subtract(ellipse(33, 15.5, 12, 3.2), box(10, 4, 44, 14.6)), CORAL_DARK, INK, 1.2)
    c.fill(circle(24, 6.5, 1.6), HONEY)
    eyes(c, 24.5)
    for x, y in ((17, 31), (19, 32.5), (29, 31), (31, 32.5)):
        c.fill(circle(x, y, 0.6), TAN_DARK)
    smile(c, 29, 5.5)


def draw_cat(c):
    c.fill(circle(24, 24, 23.5), vertical(mix(LEAF, WHITE, 0.35), LEAF, 0, 48))
    ears = union(polygon([(9, 20), (11, 5), (22, 13)]), polygon([(39, 20), (37, 5), (26, 13)]))
    c.paint(ears, GINGER, INK, 1.3)
    c.fill(polygon([(12, 17), (12.8, 9), (18.5, 13.5)]), PINK)
    c.fill(polygon([(36, 17), (35.2, 9), (29.5, 13.5)]), PINK)
    c.paint(ellipse(24, 27, 15.5, 13.5), vertical(mix(GINGER, WHITE, 0.3), GINGER, 13, 41), INK, 1.5)
    c.fill(ellipse(24, 33, 7.5, 5.5), WHITE)
    for x in (17.5, 30.5):
        c.fill(ellipse(x, 25, 2.2, 3), LEAF_DARK)
        c.fill(ellipse(x, 25, 0.8, 2.4), INK)
    c.fill(polygon([(21.8, 29.5), (26.2, 29.5), (24, 32)]), PINK)
    c.fill(arc(22, 32.5, 2, 20, 150, 1.1), INK)
    c.fill(arc(26, 32.5, 2, 30, 160, 1.1), INK)
    for y0, y1 in ((31, 30), (33, 34)):
        c.fill(line(14, y0, 4.5, y1, 0.8), INK)
        c.fill(line(34, y0, 43.5, y1, 0.8), INK)


def draw_dog(c):
    c.fill(circle(24, 24, 23.5), vertical(mix(HONEY, WHITE, 0.35), HONEY, 0, 48))
    c.paint(ellipse(24, 26, 14, 15), vertical(mix(TAN, WHITE, 0.3), TAN, 11, 41), INK, 1.5)
    c.paint(ellipse(24, 34, 8, 6), WHITE, INK, 1.2)
    for x, tilt in ((9.5, 15), (38.5, -15)):
        c.paint(ellipse(x, 24, 5, 11, tilt), TAN_DARK, INK, 1.3)
    c.fill(circle(31, 21, 4), TAN_DARK, 0.7)
    eyes(c, 22.5, 5.5)
    c.fill(ellipse(24, 30.5, 3.2, 2.3), INK)
    c.fill(ellipse(23, 29.8, 1, 0.6), WHITE, 0.8)
    c.fill(line(24, 32.5, 24, 35, 1), INK)
    c.paint(union(box(21.5, 35.2, 26.5, 40, 2.5), box(21.5, 35.2, 26.5, 37.5)), PINK, CORAL_DARK, 1.0)


# ---------------------------------------------------------------- pictures --

STYLE = os.path.join("styles", "default")
FACES = "faces"

PICTURES = [
    (STYLE, "folder.gif", 32, draw_folder),
    (STYLE, "httpfolder.gif", 32, draw_httpfolder),
    (STYLE, "musicfolder.gif", 32, draw_musicfolder),
    (STYLE, "photofolder.gif", 32, draw_photofolder),
    (STYLE, "libraryfolder.gif", 32, draw_libraryfolder),
    (STYLE, "music.gif", 32, draw_music),
    (STYLE, "video.gif", 32, draw_video),
    (STYLE, "textfile.gif", 32, draw_textfile),
    (STYLE, "htmlfile.gif", 32, draw_htmlfile),
    (STYLE, "pdffile.gif", 32, draw_pdffile),
    (STYLE, "zipfile.gif", 32, draw_zipfile),
    (STYLE, "misc.gif", 32, draw_misc),
    (STYLE, "prev.gif", 32, draw_prev),
    (STYLE, "next.gif", 32, draw_next),
    (STYLE, "question.gif", 16, draw_question),
    (STYLE, "yes.gif", 32, draw_yes),
    (STYLE, "no.gif", 32, draw_no),
    (STYLE, "new.gif", 32, draw_new),
    (STYLE, "cancel.gif", 32, draw_cancel),
    (STYLE, "plugin.gif", 32, draw_plugin),
    (STYLE, "mag1.gif", 32, draw_heart),
    (STYLE, "mag2.gif", 32, draw_star_magnet),
    (STYLE, "mag3.gif", 32, draw_button_magnet),
    (STYLE, "mag4.gif", 32, draw_clover),
    (STYLE, "mag5.gif", 32, draw_flower),
    (STYLE, "mag6.gif", 32, draw_butterfly),
    (STYLE, "house.gif", 64, draw_house),
    (FACES, "captain.gif", 48, draw_captain),
    (FACES, "guest.gif", 48, draw_guest),
    (FACES, "grandma.gif", 48, draw_grandma),
    (FACES, "girl.gif", 48, draw_girl),
    (FACES, "boy.gif", 48, draw_boy),
    (FACES, "cat.gif", 48, draw_cat),
    (FACES, "dog.gif", 48, draw_dog),
]


def png_bytes(canvas):
    """The canvas as an RGBA PNG (zlib from the standard library)."""
    import zlib
    rows = b""
    for y in range(canvas.height):
        rows += b"\x00"
        for x in range(canvas.width):
            r, g, b, a = canvas.pixels[y * canvas.width + x]
            un = (lambda v: int(round(min(max(v / a, 0.0), 255.0)))) if a > 0 else (lambda v: 0)
            rows += bytes((un(r), un(g), un(b), int(round(a * 255))))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def ico_bytes(png, size):
    """An icon file holding one PNG picture."""
    return (struct.pack("<HHH", 0, 1, 1) +
            struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), 22) + png)


def render(size, draw):
    canvas = Canvas(size, size)
    draw(canvas)
    return to_indexed(canvas)


def check(path, size, palette, indices):
    width, height, read_palette, read_indices = gif_decode(open(path, "rb").read())
    assert (width, height) == (size, size), path + ": wrong size"
    assert read_indices == indices, path + ": pixels differ after decoding"
    assert read_palette[:len(palette)] == [tuple(c) for c in palette], path + ": palette differs"


def main(argv):
    verify = "--check" in argv
    args = [a for a in argv if a != "--check"]
    here = os.path.dirname(os.path.abspath(__file__))
    data = args[0] if args else os.path.join(here, os.pardir, "data")
    for folder_name, name, size, draw in PICTURES:
        target = os.path.join(data, folder_name)
        os.makedirs(target, exist_ok=True)
        path = os.path.join(target, name)
        palette, indices = render(size, draw)
        with open(path, "wb") as out:
            out.write(gif_bytes(size, size, palette, indices))
        if verify:
            check(path, size, palette, indices)
        print(os.path.normpath(path))
    # The quill: the site's icon at the site root, beside the style's drawing.
    canvas = Canvas(32, 32)
    draw_quill(canvas)
    icon = os.path.join(data, "www", "favicon.ico")
    with open(icon, "wb") as out:
        out.write(ico_bytes(png_bytes(canvas), 32))
    print(os.path.normpath(icon))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
