#!/usr/bin/env python3
"""Draws icon 128 (32x32 and 16x16, 16 colours) and clip 130, "Running Man"
(8 frames of 32x32, 24-bit, 15 frames a second): as PNG files for the Qt
dialog (the clip's frames side by side in one strip, and drawn again with
64x64 frames for screens at scale 2), and as a Windows icon file and a RIFF
AVI file of uncompressed frames for the Win32 dialog; with
--theme, the same icon for the desktop's icon theme at every size from 16 to
256 pixels and as SVG.

Standard library only; the output is byte-for-byte reproducible, so the
committed images can be checked by running this again.
Usage: make_resources.py [output-folder]   (default: this script's folder)
       make_resources.py --theme theme-folder
"""

import math
import os
import struct
import sys
import zlib

# 16-colour palette of the icon; index 0 is transparent.
PALETTE = [
    (0, 0, 0), (0, 0, 0), (128, 0, 0), (0, 128, 0),
    (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (255, 255, 255),
]
CLEAR, BLACK, MAROON, DARK_GREY, LIGHT_GREY = 0, 1, 2, 9, 8
OLIVE, NAVY, YELLOW, WHITE, BLUE = 4, 5, 12, 15, 13

BACKGROUND = (240, 240, 240)  # the dialog's face colour behind the clip
FIGURE = (0, 0, 128)
FAR_SIDE = (110, 110, 200)  # limbs behind the body, lighter
FRAMES = 8
FRAME_SIZE = 32
FRAMES_PER_SECOND = 15
CLIP_NAME = b"Running Man"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, color_type, bit_depth, rows, extra_chunks=()):
    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    for kind, payload in extra_chunks:
        data += chunk(kind, payload)
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def dot(self, x, y, value):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = value

    def rect(self, x0, y0, x1, y1, value):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, value)

    def line(self, x0, y0, x1, y1, value, thickness=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dy in range(thickness):
                for dx in range(thickness):
                    self.dot(x + dx - thickness // 2, y + dy - thickness // 2, value)

    def disc(self, cx, cy, r, value):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, value)


# The icon on a 32-unit grid, drawn in order: ("rect", x0, y0, x1, y1, colour)
# fills whole units, both corners inclusive; ("line", points, width, colour) is a
# stroke through the points. Both the bitmaps and the scalable icon draw this.
ICON_SHAPES = (
    [
        ("rect", 4, 10, 27, 30, BLACK),        # outline
        ("rect", 5, 11, 26, 29, DARK_GREY),    # body
        ("rect", 5, 11, 26, 11, LIGHT_GREY),   # top edge highlight
        ("rect", 8, 13, 23, 22, WHITE),        # label
        ("rect", 8, 13, 23, 14, NAVY),         # label stripe
    ]
    + [("rect", x, 26, x + 1, 29, YELLOW) for x in range(8, 24, 3)]  # contacts
    # Wing: a swept chevron on the label, kestrel brown.
    + [("line", [(10, 21), (15, 16), (21, 15), (17, 18), (22, 18), (15, 21)], 2, MAROON)]
    # Download arrow: a shaft and a stepped head.
    + [("rect", 14, 0, 17, 5, BLUE)]
    + [("rect", 11 + i, 5 + i, 20 - i, 5 + i, BLUE) for i in range(5)]
)

# The sizes of the desktop's icon theme, in pixels.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_NAME = "kestrelwing"


def draw_icon(size):
    """A cartridge with a wing on its label and a download arrow above it."""
    s = size / 32.0
    c = Canvas(size, size, CLEAR)
    for shape in ICON_SHAPES:
        if shape[0] == "rect":
            _, x0, y0, x1, y1, value = shape
            c.rect(int(x0 * s), int(y0 * s), int((x1 + 1) * s) - 1, int((y1 + 1) * s) - 1, value)
        else:
            _, points, width, value = shape
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                c.line(x0 * s, y0 * s, x1 * s, y1 * s, value, max(1, int(width * s)))
    return c


def write_svg_icon(path):
    def colour(index):
        return "#%02x%02x%02x" % PALETTE[index]

    body = []
    for shape in ICON_SHAPES:
        if shape[0] == "rect":
            _, x0, y0, x1, y1, value = shape
            body.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                        % (x0, y0, x1 - x0 + 1, y1 - y0 + 1, colour(value)))
        else:
            _, points, width, value = shape
            coords = " ".join("%d,%d" % point for point in points)
            body.append('  <polyline points="%s" fill="none" stroke="%s" stroke-width="%d" '
                        'stroke-linecap="square" stroke-linejoin="round"/>'
                        % (coords, colour(value), width))
    text = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + "\n".join(body) + "\n</svg>\n")
    with open(path, "w", encoding="ascii") as out:
        out.write(text)


def pack_4bit(row):
    out = bytearray()
    for i in range(0, len(row), 2):
        hi = row[i]
        lo = row[i + 1] if i + 1 < len(row) else 0
        out.append((hi << 4) | lo)
    return bytes(out)


def write_icon(path, size):
    canvas = draw_icon(size)
    plte = b"".join(bytes(rgb) for rgb in PALETTE)
    trns = bytes([0] + [255] * 15)
    rows = [pack_4bit(row) for row in canvas.pixels]
    write_png(path, size, size, 3, 4, rows, [(b"PLTE", plte), (b"tRNS", trns)])


def limb(c, x, y, angle1, angle2, length, colour, scale=1):
    """Two segments from (x, y); angles in degrees from straight down."""
    kx = x + length * math.sin(math.radians(angle1))
    ky = y + length * math.cos(math.radians(angle1))
    fx = kx + length * math.sin(math.radians(angle2))
    fy = ky + length * math.cos(math.radians(angle2))
    c.line(x * scale, y * scale, kx * scale, ky * scale, colour, 2 * scale)
    c.line(kx * scale, ky * scale, fx * scale, fy * scale, colour, 2 * scale)


def draw_runner(frame, scale=1):
    """One frame; `scale` 2 draws the same figure on a 64x64 frame."""
    c = Canvas(FRAME_SIZE * scale, FRAME_SIZE * scale, BACKGROUND)
    phase = 2 * math.pi * frame / FRAMES
    bob = 1.0 * abs(math.sin(phase))
    hip_x, hip_y = 15.0, 18.0 - bob
    neck_x, neck_y = 17.0, 10.0 - bob
    # Far limbs first so that the body and the near limbs cover them.
    for side, colour in ((-1, FAR_SIDE), (1, FIGURE)):
        swing = side * math.sin(phase)
        # Thigh swings +-35 degrees; the shin folds back when the leg trails.
        thigh = 35 * swing
        shin = thigh - 15 - 30 * max(0.0, -swing)
        limb(c, hip_x, hip_y, thigh, shin, 6.0, colour, scale)
        # Arms swing against the legs, elbows bent forward.
        upper = -35 * swing
        limb(c, neck_x, neck_y + 1, upper, upper + 70, 4.5, colour, scale)
        if side == -1:
            c.disc(18.5 * scale, (6.0 - bob) * scale, 3.0 * scale, FIGURE)
            c.line(neck_x * scale, neck_y * scale, hip_x * scale, hip_y * scale, FIGURE,
                   2 * scale)
    return c


def bitmap_info_header(width, height, bit_count, image_size, colours=0):
    # BITMAPINFOHEADER, 40 bytes; BI_RGB, no resolution.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0, image_size,
                       0, 0, colours, 0)


def bottom_up(rows, row_bytes):
    """DIB rows: last row first, each padded to a multiple of 4 bytes."""
    stride = (row_bytes + 3) // 4 * 4
    return b"".join(row.ljust(stride, b"\x00") for row in reversed(rows))


def icon_image(size):
    """One image of an .ico: header (height counts colour and mask), palette,
    4-bit colour bits, then the 1-bit mask (1 = transparent)."""
    canvas = draw_icon(size)
    colour = bottom_up([pack_4bit(row) for row in canvas.pixels], (size + 1) // 2)
    mask_rows = []
    for row in canvas.pixels:
        bits = bytearray((size + 7) // 8)
        for x, value in enumerate(row):
            if value == CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits))
    mask = bottom_up(mask_rows, (size + 7) // 8)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = bitmap_info_header(size, 2 * size, 4, len(colour) + len(mask), len(PALETTE))
    return header + palette + colour + mask


def write_ico(path, sizes):
    images = [icon_image(size) for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = len(data) + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, len(PALETTE), 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(data + b"".join(images))


def riff_chunk(fourcc, payload):
    data = fourcc + struct.pack("<I", len(payload)) + payload
    return data + (b"\x00" if len(payload) % 2 else b"")


def riff_list(kind, fourcc, chunks):
    return riff_chunk(kind, fourcc + b"".join(chunks))


def frame_bits(frame):
    rows = [b"".join(bytes((b, g, r)) for r, g, b in row) for row in frame.pixels]
    return bottom_up(rows, FRAME_SIZE * 3)


def write_avi(path):
    frames = [frame_bits(draw_runner(i)) for i in range(FRAMES)]
    frame_bytes = len(frames[0])
    microseconds = round(1_000_000 / FRAMES_PER_SECOND)
    has_index = 0x10  # AVIF_HASINDEX
    avih = struct.pack("<14I", microseconds, frame_bytes * FRAMES_PER_SECOND, 0, has_index,
                       FRAMES, 0, 1, frame_bytes, FRAME_SIZE, FRAME_SIZE, 0, 0, 0, 0)
    strh = (b"vids" + b"DIB " +
            struct.pack("<IHHIIIIIIIi", 0, 0, 0, 0, 1, FRAMES_PER_SECOND, 0, FRAMES,
                        frame_bytes, 0xFFFFFFFF, 0) +
            struct.pack("<4h", 0, 0, FRAME_SIZE, FRAME_SIZE))
    strf = bitmap_info_header(FRAME_SIZE, FRAME_SIZE, 24, frame_bytes)
    strl = riff_list(b"LIST", b"strl", [riff_chunk(b"strh", strh), riff_chunk(b"strf", strf),
                                         riff_chunk(b"strn", CLIP_NAME + b"\x00")])
    hdrl = riff_list(b"LIST", b"hdrl", [riff_chunk(b"avih", avih), strl])
    movi_chunks = [riff_chunk(b"00db", bits) for bits in frames]
    movi = riff_list(b"LIST", b"movi", movi_chunks)
    # Index offsets count from the "movi" type code to each chunk's header.
    index = b""
    offset = 4
    for chunk_data in movi_chunks:
        index += b"00db" + struct.pack("<III", 0x10, offset, frame_bytes)  # AVIIF_KEYFRAME
        offset += len(chunk_data)
    body = [hdrl, movi, riff_chunk(b"idx1", index)]
    with open(path, "wb") as out:
        out.write(riff_list(b"RIFF", b"AVI ", body))


def write_clip(path, scale=1):
    frames = [draw_runner(i, scale) for i in range(FRAMES)]
    rows = []
    for y in range(FRAME_SIZE * scale):
        row = bytearray()
        for f in frames:
            for rgb in f.pixels[y]:
                row += bytes(rgb)
        rows.append(bytes(row))
    write_png(path, FRAME_SIZE * scale * FRAMES, FRAME_SIZE * scale, 2, 8, rows)


def write_theme(folder):
    """The desktop's icon theme tree: SIZExSIZE/apps/NAME.png and scalable/apps/NAME.svg."""
    for size in THEME_SIZES:
        apps = os.path.join(folder, "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        write_icon(os.path.join(apps, ICON_NAME + ".png"), size)
    apps = os.path.join(folder, "scalable", "apps")
    os.makedirs(apps, exist_ok=True)
    write_svg_icon(os.path.join(apps, ICON_NAME + ".svg"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--theme":
        write_theme(sys.argv[2])
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(out, "icon128-32.png"), 32)
    write_icon(os.path.join(out, "icon128-16.png"), 16)
    write_clip(os.path.join(out, "clip130-running-man.png"))
    write_clip(os.path.join(out, "clip130-running-man-64.png"), 2)
    write_ico(os.path.join(out, "icon128.ico"), [32, 16])
    write_avi(os.path.join(out, "clip130-running-man.avi"))


if __name__ == "__main__":
    main()
