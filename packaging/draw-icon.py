#!/usr/bin/env python3
"""Draws the program's mark, a quill across a round badge, as the desktop
icon: quillhaven.svg and quillhaven.png in the usual sizes, laid out as
OUT/<size>x<size>/apps/ and OUT/scalable/apps/ (the hicolor theme's folders).
The same figure as the tray manager's, on a 32-unit square.

Usage: draw-icon.py OUT
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
INK = (0x3D, 0x2C, 0x23)
CREAM = (0xFD, 0xE8, 0xC8)
RUST = (0xB4, 0x46, 0x2F)
SUBSAMPLES = 4


def circle(cx, cy, r, steps=96):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def cubic(p0, p1, p2, p3, steps=32):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append(tuple(u ** 3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t ** 3 * d
                         for a, b, c, d in zip(p0, p1, p2, p3)))
    return out


def feather():
    start = (8, 25)
    return [start] + cubic(start, (10, 14), (16, 8), (25, 6)) + cubic((25, 6), (23, 14), (17, 20), start)


def stroke(a, b, width):
    """A straight stroke with round ends, as polygons."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    body = [(a[0] + nx, a[1] + ny), (b[0] + nx, b[1] + ny), (b[0] - nx, b[1] - ny), (a[0] - nx, a[1] - ny)]
    return [body, circle(a[0], a[1], width / 2, 24), circle(b[0], b[1], width / 2, 24)]


# Layers from the bottom up: (colour, polygons). Each layer is the union of its polygons.
LAYERS = [
    (INK, [circle(16, 16, 15.5)]),
    (CREAM, [circle(16, 16, 13.5)]),
    (RUST, [feather()] + stroke((6, 27), (12, 21), 1.6)),
]


def coverage(polygons, size):
    """Fraction of each pixel that the union of the polygons covers."""
    scale = size / 32.0
    n = size * SUBSAMPLES
    cover = [0.0] * (size * size)
    weight = 1.0 / (SUBSAMPLES * SUBSAMPLES)
    edges = []
    for poly in polygons:
        pts = [(x * scale * SUBSAMPLES, y * scale * SUBSAMPLES) for x, y in poly]
        edges.append(list(zip(pts, pts[1:] + pts[:1])))
    for sy in range(n):
        y = sy + 0.5
        covered = bytearray(n)
        for poly_edges in edges:
            xs = sorted(x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                        for (x0, y0), (x1, y1) in poly_edges if (y0 <= y) != (y1 <= y))
            for left, right in zip(xs[0::2], xs[1::2]):
                for sx in range(max(0, math.ceil(left - 0.5)), min(n, math.floor(right - 0.5) + 1)):
                    covered[sx] = 1
        row = (sy // SUBSAMPLES) * size
        for sx in range(n):
            if covered[sx]:
                cover[row + sx // SUBSAMPLES] += weight
    return cover


def render(size):
    pixels = [(0.0, 0.0, 0.0, 0.0)] * (size * size)
    for colour, polygons in LAYERS:
        cover = coverage(polygons, size)
        out = []
        for (r, g, b, a), c in zip(pixels, cover):
            alpha = c + a * (1 - c)
            if alpha == 0:
                out.append((0.0, 0.0, 0.0, 0.0))
                continue
            mix = [(col * c + old * a * (1 - c)) / alpha for col, old in zip(colour, (r, g, b))]
            out.append((mix[0], mix[1], mix[2], alpha))
        pixels = out
    return pixels


def png(size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for r, g, b, a in pixels[y * size:(y + 1) * size]:
            raw += bytes((round(r), round(g), round(b), round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def svg():
    def path(poly):
        return "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in poly) + " Z"

    def hexcolour(c):
        return "#%02x%02x%02x" % c

    shapes = "".join(f'<path fill="{hexcolour(colour)}" d="{path(p)}"/>'
                     for colour, polygons in LAYERS for p in polygons)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            f"{shapes}</svg>\n")


def main():
    out = sys.argv[1]
    for size in SIZES:
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "quillhaven.png"), "wb") as f:
            f.write(png(size, render(size)))
    folder = os.path.join(out, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "quillhaven.svg"), "w", encoding="utf-8") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
