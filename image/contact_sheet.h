// A contact sheet: many pictures in one RGB grid, each with a caption in
// the BIOS 8 x 16 font under it, written as one PNG.
#pragma once

#include <cstdint>
#include <vector>

struct ContactSheet {
    int columns = 0, rows = 0;
    int tile_width = 0, tile_height = 0;  // one picture
    int width = 0, height = 0;            // the whole sheet
    std::vector<uint8_t> rgb;             // width x height, 8-bit RGB
};

constexpr int sheet_gap = 4;           // pixels around and between the tiles
constexpr int sheet_caption = 20;      // the caption strip under a picture
constexpr int64_t sheet_bytes_max = int64_t{512} << 20;

// Room for `count` pictures of tile_width x tile_height, in a grid about as
// wide as it is tall. False when the sheet would pass sheet_bytes_max.
bool sheet_layout(ContactSheet& sheet, int count, int tile_width, int tile_height);
// Picture `index` (palette indices row after row; 6-bit palette) in its place.
void sheet_put_picture(ContactSheet& sheet, int index, const uint8_t* indices, const uint8_t* palette);
// The caption, centred under picture `index`.
void sheet_put_caption(ContactSheet& sheet, int index, const char* text);
int sheet_write_png(const ContactSheet& sheet, const char* path);  // 1, or -2 (nothing left behind)
