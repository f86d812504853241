#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file, or as the PNG files
of a freedesktop icon theme.

    make_icon.py OUTPUT.ico
    make_icon.py --hicolor FOLDER    FOLDER/NxN/apps/drive-selvane-admin.png, N = 16 to 256

The artwork: a dark rounded tile with a cyan ring around a cyan hub dot, in the
console's palette. The .ico file holds ten images: 256 x 256 at 32 bits (stored as PNG),
and 48, 32 and 16 pixels square at 4, 8 and 32 bits each. The output depends on
nothing but this script, so the committed velmora.ico and host/linux/icons can be made
again byte for byte.
"""

import os
import struct
import sys
import zlib

TILE = (0x11, 0x18, 0x27)  # page background
CYAN = (0x00, 0xB4, 0xD8)  # accent
SAMPLES = 4  # per axis, for smooth edges


def coverage(size, x, y):
    """(tile, ring-or-dot) coverage of one pixel, each 0..1, by supersampling."""
    tile = mark = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            # Position in a unit square, centre at (0, 0).
            u = (x + (sx + 0.5) / SAMPLES) / size - 0.5
            v = (y + (sy + 0.5) / SAMPLES) / size - 0.5
            # Rounded square: half-side 0.47, corner radius 0.12.
            qx, qy = max(abs(u) - 0.35, 0.0), max(abs(v) - 0.35, 0.0)
            if qx * qx + qy * qy <= 0.12 * 0.12:
                tile += 1
                r = (u * u + v * v) ** 0.5
                if 0.24 <= r <= 0.34 or r <= 0.11:
                    mark += 1
    n = SAMPLES * SAMPLES
    return tile / n, mark / max(tile, 1)


def rgba_image(size):
    """Rows top to bottom of (r, g, b, a) tuples."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            alpha, mark = coverage(size, x, y)
            rgb = tuple(round(t + (c - t) * mark) for t, c in zip(TILE, CYAN))
            row.append(rgb + (round(alpha * 255),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def palette_of(bits):
    """Blends from the tile colour to cyan, as many as the depth holds."""
    count = 1 << bits
    return [tuple(round(t + (c - t) * i / (count - 1)) for t, c in zip(TILE, CYAN)) for i in range(count)]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def pack_indices(indices, bits):
    out = bytearray()
    per_byte = 8 // bits
    for i in range(0, len(indices), per_byte):
        byte = 0
        for j, index in enumerate(indices[i:i + per_byte]):
            byte |= index << (8 - bits * (j + 1))
        out.append(byte)
    return bytes(out)


def dib(rows, bits):
    """A device-independent bitmap as icon resources hold it: header, palette,
    colour rows bottom-up, then the 1-bit transparency mask."""
    size = len(rows)
    palette = palette_of(bits) if bits < 32 else []
    colour_rows, mask_rows = [], []
    for row in reversed(rows):
        if bits == 32:
            colour_rows.append(b"".join(bytes((b, g, r, a)) for r, g, b, a in row))
        else:
            # Nearest blend step; the palette runs evenly from tile to cyan.
            steps = len(palette) - 1
            indices = []
            for r, g, b, a in row:
                mark = (g - TILE[1]) / (CYAN[1] - TILE[1])
                indices.append(min(steps, max(0, round(mark * steps))))
            colour_rows.append(padded(pack_indices(indices, bits)))
        mask_rows.append(padded(pack_indices([0 if px[3] >= 128 else 1 for px in row], 1)))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + b"".join(colour_rows) + b"".join(mask_rows)


def write_hicolor(folder):
    for size in (16, 32, 48, 64, 128, 256):
        apps = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "drive-selvane-admin.png"), "wb") as f:
            f.write(png(rgba_image(size)))


def write_ico(output):
    images = [(256, 32, png(rgba_image(256)))]
    for size in (48, 32, 16):
        rows = rgba_image(size)
        images += [(size, bits, dib(rows, bits)) for bits in (4, 8, 32)]

    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(output, "wb") as f:
        f.write(directory + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    if sys.argv[1] == "--hicolor":
        write_hicolor(sys.argv[2])
    else:
        write_ico(sys.argv[1])
