#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (all but the PCX one): a few
small valid inputs and a few broken ones each. Run from this directory."""
import math
import os
import struct


def write(corpus, seeds):
    os.makedirs(corpus, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(data)


# ---------------------------------------------------------------------------
# Landscape files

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

def pack_bytes(data):
    """The file's run coding: literal chunks (count - 1, bytes) and repeat
    chunks (1 - count, byte), at most 127 bytes a chunk."""
    out, pos, n = bytearray(), 0, len(data)
    while pos < n:
        run_at = next((q for q in range(pos, n - 3) if data[q] == data[q + 1] == data[q + 2]), n)
        while pos < run_at:
            k = min(run_at - pos, 127)
            out.append(k - 1)
            out += data[pos:pos + k]
            pos += k
        if pos < n:
            run = 1
            while pos + run < n and data[pos + run] == data[pos]:
                run += 1
            while run > 0:
                k = min(run, 127)
                out += bytes([(1 - k) & 0xFF, data[pos]])
                pos += k
                run -= k
    return bytes(out)

def delta_stream(cells):
    out = bytearray(struct.pack(">h", cells[0]))
    for previous, cell in zip(cells, cells[1:]):
        d = cell - previous
        out += bytes([d & 0xFF]) if -127 <= d <= 127 else b"\x80" + struct.pack(">h", cell)
    return bytes(out)

def height_row(cells):
    return packed(pack_bytes(delta_stream(cells)))

def section_row(cells):
    return packed(pack_bytes(b"".join(struct.pack(">H", c) for c in cells)))

def whole_file(step=1, shade_first=False):
    """258 x 258 heights with a colour and a shade section, as a landscape
    with its colours and shades is kept."""
    heights = b"".join(height_row([10 * y + x // 8 + (400 if 100 < x < 140 else 0) for x in range(258)])
                       for y in range(258))
    colours = b"".join(section_row([0x2626 if x < 100 else 0x2A2A for x in range(258)]) for y in range(258))
    shades = b"".join(section_row([0x8080 + 0x0101 * (y % 64)] * 258) for y in range(258))
    first, second = (shades, colours) if shade_first else (colours, shades)
    at_first = 2048 + len(heights)
    at_second = at_first + len(first)
    colour_at, shade_at = (at_second, at_first) if shade_first else (at_first, at_second)
    h = header(flags=1, length=258, count=258, colour=colour_at, shade=shade_at, step=step)
    return bytes(h) + heights + first + second

landscape = {}
# two packed rows of four cells, a packed colour section
h = header(flags=1, length=4, count=2)
rows = packed([0x04, 0x00, 0x0A, 0x01, 0x01, 0x01]) * 2
colour = packed([0x07, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39]) * 2
struct.pack_into(">i", h, 152, 2048 + len(rows))
landscape["valid_packed_sections.dem"] = bytes(h) + rows + colour
# raw rows of two cells with a raw shade section
h = header(compression=0, flags=1, length=2, count=3, step=2)
rows = bytes([1, 0, 2, 0]) * 3
struct.pack_into(">i", h, 156, 2048 + len(rows))
landscape["valid_raw_shades.dem"] = bytes(h) + rows + bytes([0xD5, 0, 0, 1]) * 3
# raw rows with both sections
h = header(compression=0, flags=1, length=3, count=2, step=1)
rows = bytes([5, 0, 6, 0, 7, 1]) * 2
struct.pack_into(">ii", h, 152, 2048 + len(rows), 2048 + 2 * len(rows))
landscape["valid_raw_both_sections.dem"] = bytes(h) + rows + bytes([0x26, 0x27] * 3) * 2 + bytes([0x90] * 6) * 2
# a whole landscape of zeros, as the program saves it
landscape["valid_zeros.dem"] = bytes(header()) + packed([0x82, 0, 0x82, 0, 0xFC, 0]) * 258
# whole landscapes with colour and shade sections, in either order
landscape["valid_whole_sections.dem"] = whole_file()
landscape["valid_whole_shades_first_step2.dem"] = whole_file(step=2, shade_first=True)
# broken ones
landscape["short_header.dem"] = bytes(header())[:300]
landscape["wrong_magic.dem"] = b"Zelta DEM Filf\0" + bytes(2048 - 15)
landscape["too_big.dem"] = bytes(header(flags=1, length=259, count=1))
landscape["huge_count.dem"] = bytes(header()) + b"\xff\xff" + b"\x81" * 64
landscape["runs_past_row.dem"] = bytes(header()) + packed([0x80, 0] * 7)
landscape["truncated_row.dem"] = bytes(header()) + b"\x00\x09\x01\x00"
landscape["whole_shades_cut.dem"] = whole_file()[:-700]
write("corpus_landscape_file", landscape)


# ---------------------------------------------------------------------------
# Raw grids named at start-up: 258 x 258 heights, low byte first

def raw(height):
    return b"".join(struct.pack("<h", height(x, y)) for y in range(258) for x in range(258))

write("corpus_raw_grid", {
    "hills.raw": raw(lambda x, y: int(800 * math.sin(x / 20) * math.cos(y / 30)) + 400),
    "extremes.raw": raw(lambda x, y: 32767 if (x + y) % 2 else -32768),
    "cliffs.raw": raw(lambda x, y: (x * 2654435761 ^ y * 40503) % 20001 - 10000),
    "short.raw": raw(lambda x, y: 3 * x + y)[:1000],
})


# ---------------------------------------------------------------------------
# Animation scripts

signature = b"Zelta Script File\n"
heading = b" CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"
two_frames = b" 3000,  1500,   900,    5,   10,   -5,\n 4000,  2500,   900,    0,   30,   -8,\n"
write("corpus_script", {
    "two_frames.scr": signature + heading + two_frames,
    "dos_lines.scr": (signature + heading + two_frames).replace(b"\n", b"\r\n"),
    "blank_lines.scr": signature + heading + b"\n  \n" + two_frames + b"\n",
    "long_line.scr": signature + heading + b" 3000,  1500,   900,    5,   10,   -5," + b" " * 300 + b"x\n",
    "generated.scr": signature + heading + b" 99999, -99999, 2000000000,    0,  359, -89,\n",
    "odd_numbers.scr": signature + heading + b"1e30, -1e30, nan, inf, -inf, 1e-40,\n0x10, 1.5e3, -0, 720, -720, 90,\n",
    "broken_line.scr": signature + heading + two_frames + b" 4500,  3000\n",
    "only_the_signature.scr": signature,
    "not_a_script.scr": b"Zelta Script File \n" + heading + two_frames,
})


# ---------------------------------------------------------------------------
# Batch command lines, one argument a line ("A.SCR" is a two-frame script)

def command(*args):
    return "\n".join(args).encode()

write("corpus_batch", {
    "generate_save_load": command("--generate", "5", "--save", "g.dem", "--load", "g.dem"),
    "colour_map": command("--save-cmap", "c.dem", "--load-cmap", "c.dem"),
    "render_png": command("--set", "poly_step=8", "--mode", "640x480", "--render", "p.png"),
    "render_pcx": command("--camera", "3000,1500,900", "--target", "4000,4000,100", "--render", "p.pcx"),
    "angles": command("--heading", "45", "--pitch", "-10", "--bank", "5", "--render", "p.pcx"),
    "edits": command("--smooth", "--sea", "100", "--stretch", "--fractalize", "--clear-border", "--scale", "2.5"),
    "water": command("--river", "100,100", "--lake", "30,200"),
    "enlarge": command("--enlarge", "10,20,interpolate", "--enlarge", "0,0,duplicate"),
    "script_pcx": command("--script", "A.SCR", "--frames", "PIC"),
    "script_zanim": command("--script", "A.SCR", "--frames", "anim.ZAN"),
    "settings": command("--set", "texture=5", "--set", "lens=100", "--set", "light_azimuth=-90",
                        "--set", "output_kind=3"),
    "help": command("--help"),
    "missing_argument": command("--save"),
    "unknown_step": command("--explode", "1"),
    "frames_alone": command("--frames", "PIC"),
    "load_missing": command("--load", "none.dem"),
})


# ---------------------------------------------------------------------------
# ZELTA.TMP: a palette of 768 bytes, then the pixels bank by bank

palette = bytes((i * 7 + i // 3) & 63 for i in range(768))
write("corpus_zelta_tmp", {
    "vga_picture.tmp": palette + bytes((x * 3 ^ y * 5) & 0xFF for y in range(200) for x in range(320)),
    "past_one_bank.tmp": palette + bytes((i * 31) & 0xFF for i in range(65536 + 1000)),
    "eight_bit_palette.tmp": bytes((i * 13) & 0xFF for i in range(768)) + bytes(range(256)) * 4,
    "palette_only.tmp": palette,
    "short_palette.tmp": palette[:500],
})
