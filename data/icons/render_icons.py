#!/usr/bin/env python3
"""Renders the product icon (a light ring open to the right, with a dot, on a rounded square with a
teal-to-indigo gradient) at every packaging size, and the 32x32 window icon as C++ constant data.

Run from anywhere: python3 data/icons/render_icons.py. The outputs are committed."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, for smooth edges


def coverage_rounded_square(x, y, radius):
    # x, y in [0, 1]; inset square with rounded corners
    inset = 0.04
    lo, hi = inset + radius, 1 - inset - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return math.hypot(x - cx, y - cy) <= radius


def in_ring(x, y):
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if not 0.20 <= r <= 0.31:
        return False
    angle = math.degrees(math.atan2(-dy, dx))  # 0 = right, counter-clockwise
    return not -38 <= angle <= 38


def in_dot(x, y):
    return math.hypot(x - 0.745, y - 0.5) <= 0.065


def lerp(a, b, t):
    return a + (b - a) * t


def render(size):
    top = (0x12, 0x9C, 0x96)     # teal
    bottom = (0x3A, 0x2F, 0xA8)  # indigo
    ink = (0xF7, 0xF4, 0xEA)
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if not coverage_rounded_square(x, y, 0.2):
                        continue
                    t = (x + y) / 2
                    colour = ink if (in_ring(x, y) or in_dot(x, y)) else tuple(lerp(a, b, t) for a, b in zip(top, bottom))
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 255
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                pixels += bytes(4)
                continue
            covered = acc[3] / 255
            pixels += bytes(round(acc[i] / covered) for i in range(3)) + bytes([round(alpha)])
    return bytes(pixels)


def png(size, rgba):
    raw = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # PNG-compressed entries, one per size.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    rendered = {size: render(size) for size in (16, 32, 48, 128, 256, 512)}
    outputs = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256, "icon.png": 512}
    for name, size in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png(size, rendered[size]))
    with open(os.path.join(HERE, "icon.ico"), "wb") as f:
        f.write(ico([(s, png(s, rendered[s])) for s in (16, 32, 48, 256)]))
    pixels = rendered[32]
    lines = []
    for row in range(32):
        line = pixels[row * 128:(row + 1) * 128]
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in line) + ",")
    with open(os.path.join(HERE, "window_icon_rgba.inc"), "w") as f:
        f.write("// The 32x32 window icon, RGBA rows from the top; written by render_icons.py.\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
