#!/usr/bin/env python3
"""Writes the seed corpus of the landscape file fuzz target: a few tiny
valid files and a few broken ones. Run from this directory."""
import struct

def header(compression=1, flags=0, length=0, count=0, colour=0, shade=0, step=0):
    h = bytearray(2048)
    h[0:15] = b"Zelta DEM File\0"
    struct.pack_into(">iiii", h, 128, compression, flags, length, count)
    struct.pack_into(">ii", h, 152, colour, shade)
    struct.pack_into(">i", h, 188, step)
    h[1024 + 24 * 4 + 1] = 176  # contrast red
    return h

def packed(data):
    return struct.pack(">H", len(data)) + bytes(data)

seeds = {}
# two packed rows of four cells, a packed colour section
h = header(flags=1, length=4, count=2)
rows = packed([0x04, 0x00, 0x0A, 0x01, 0x01, 0x01]) * 2
colour = packed([0x07, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39]) * 2
struct.pack_into(">i", h, 152, 2048 + len(rows))
seeds["valid_packed_sections.dem"] = bytes(h) + rows + colour
# raw rows of two cells with a raw shade section
h = header(compression=0, flags=1, length=2, count=3, step=2)
rows = bytes([1, 0, 2, 0]) * 3
struct.pack_into(">i", h, 156, 2048 + len(rows))
seeds["valid_raw_shades.dem"] = bytes(h) + rows + bytes([0xD5, 0, 0, 1]) * 3
# a whole landscape of zeros, as the program saves it
seeds["valid_zeros.dem"] = bytes(header()) + packed([0x82, 0, 0x82, 0, 0xFC, 0]) * 258
# broken ones
seeds["short_header.dem"] = bytes(header())[:300]
seeds["wrong_magic.dem"] = b"Zelta DEM Filf\0" + bytes(2048 - 15)
seeds["too_big.dem"] = bytes(header(flags=1, length=259, count=1))
seeds["huge_count.dem"] = bytes(header()) + b"\xff\xff" + b"\x81" * 64
seeds["runs_past_row.dem"] = bytes(header()) + packed([0x80, 0] * 7)
seeds["truncated_row.dem"] = bytes(header()) + b"\x00\x09\x01\x00"
for name, data in seeds.items():
    with open("corpus_landscape_file/" + name, "wb") as f:
        f.write(data)
