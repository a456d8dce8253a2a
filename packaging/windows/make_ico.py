#!/usr/bin/env python3
"""Packs the desktop icons (packaging/make_icons.cpp's PNGs) into one
Windows icon file, for the executable's icon resource.

Usage: make_ico.py OUT.ico ICON.png...

Each picture goes in as the PNG it is, which Windows reads in an icon of
any size since Vista: the art keeps its exact pixels, and the file holds
nothing but those bytes and the directory in front of them, so the same
PNGs always give the same icon. Explorer, the taskbar and the title bar
each pick the size they need (16 to 256).
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The IHDR chunk comes first: width and height, big-endian, after the
    # signature, the chunk's length and its type.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make_ico: {name} is not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_ico.py OUT.ico ICON.png...")
    out, names = sys.argv[1], sys.argv[2:]
    pictures = []
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data, name)
        if width != height or not 1 <= width <= 256:
            sys.exit(f"make_ico: {name} is {width} x {height}; an icon is square, 256 at most")
        pictures.append((width, data))
    # Smallest first, as icon editors write them; the order does not change
    # which size Windows picks.
    pictures.sort(key=lambda picture: picture[0])
    # ICONDIR: reserved, type 1 (icon), count; then one 16-byte entry each.
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, blobs = b"", b""
    for size, data in pictures:
        # A 256-pixel side is written as 0; 32 bits a pixel, no palette.
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + blobs)


if __name__ == "__main__":
    main()
