// The landscape file (".DEM", magic "Zelta DEM File"): a 2048-byte header
// with big-endian numbers and the colour map, then packed (run-length over
// delta-coded) or raw height rows, and optional colour and shade sections.
// The header of the last load (or of fractal generation) stays in memory
// for the whole run, its numbers in host order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/landscape_grid.h"
#include "core/result.h"

constexpr int dem_header_bytes = 2048;

// Offsets of the header fields.
enum : int {
    dem_magic = 0,            // "Zelta DEM File" and a NUL, 15 bytes
    dem_name = 32,            // 32 bytes, NUL-terminated
    dem_comment = 64,         // 64 bytes, NUL-terminated
    dem_compression = 128,    // 1 = packed rows
    dem_flags = 132,          // bit 0: size and section fields present
    dem_row_length = 136,     // 0 means 258
    dem_row_count = 140,      // 0 means 258
    dem_colour_offset = 152,  // 0 = none
    dem_shade_offset = 156,
    dem_step = 188,           // poly step the sections were made for
    dem_vertical_scale = 268, // IEEE single, 0 = not stored
    dem_colour_map = 1024,    // the colour table, 1024 bytes
};

struct DemHeader {
    uint8_t bytes[dem_header_bytes] = {};
};

// The readers' storage: what a load has read so far, taken over only when
// the whole file is in, and the raw grid's input.
struct DemScratch {
    DemHeader header;
    int16_t mount[grid_cells] = {};
    int16_t color[grid_cells] = {};
    int16_t brite[grid_cells] = {};
    uint8_t raw_part[grid_bytes / 3] = {};  // a third of a raw grid file
};

// The seventeen 32-bit numbers (offsets 128..188 and 268), host order here.
int32_t dem_field(int offset);
void set_dem_field(int offset, int32_t value);
float dem_scale();
void set_dem_scale(float scale);

// A text field of the header (the name or the comment) as a string of at
// most `size` characters: `out` holds size + 1 bytes.
void dem_text(int offset, int size, char* out);

// Loads take everything over only when the whole file has been read; a
// failure leaves the grids, the header and the colour table as they were.
Result load_dem(const char* path);   // done; -2 with its message
Result save_dem(const char* path);   // done; -2 with its message, the old file kept
// What a load does once the whole file is in: the header and its colour
// map taken over, the height grid filled, the colour and brightness grids
// from their sections (null: cleared and stale). Raster imports end the same way.
void take_landscape(const DemHeader& header, const int16_t* mount, const int16_t* color, const int16_t* brite);
// Writes a landscape file: the 2048 header bytes as given, then 258 packed
// rows whose cells `rows` supplies (directories along the path are made).
// Done; -2 with its message, an old file at the path kept.
using LandscapeRows = void (*)(int row, int16_t cells[258]);
Result write_landscape_file(const char* path, const uint8_t header[dem_header_bytes], LandscapeRows rows);
// 258 x 258 heights, low byte first, from a file that is no landscape file:
// done (a short file fills only the start of the grid); -2 when it cannot
// be opened (with no message: the landscape file reader has told it).
Result load_raw_grid(const char* path);
// Whether the file is a raw grid: exactly 258 x 258 cells and no landscape magic.
bool is_raw_grid_file(const char* path);

// Header bytes as they travel in a file, shared with the colour map file.
bool dem_magic_matches(const uint8_t* bytes);  // the first 15 bytes
void set_dem_magic(DemHeader& header);
// The file image of a header: the seventeen numbers big-endian, the rest as is.
void dem_header_to_file(const DemHeader& header, uint8_t out[dem_header_bytes]);
// A header read from a file, its seventeen numbers turned to host order in place.
void dem_header_from_file(DemHeader& header);

// Row coding. A delta stream is at most 773 bytes, a packed row 780.
constexpr int max_delta_bytes = 773;
constexpr int max_packed_bytes = 780;
int delta_encode_row(const int16_t cells[258], uint8_t* out);  // returns the length
// Decodes into at most `max_cells` cells; returns the count, or -1 when the
// stream holds more cells than that or ends inside an escape.
int delta_decode_row(const uint8_t* in, int length, int16_t* cells, int max_cells);
// `out` holds at least length + length / 127 + 1 bytes; returns the packed length.
int pack_bytes(const uint8_t* in, int length, uint8_t* out);
// A packed height row as written: the 16-bit big-endian count, then the
// packed delta stream. Returns the bytes in `out` (at most 782).
constexpr int max_packed_row_bytes = 2 + max_packed_bytes;
int encode_packed_row(const int16_t cells[258], uint8_t out[max_packed_row_bytes]);
// Unpacks into at most `capacity` bytes; returns the count, or -1 when the
// data would pass the end of `out` or a chunk runs past the end of `in`.
int unpack_bytes(const uint8_t* in, int length, uint8_t* out, int capacity);

// The layer's record, which holds the state of this header.
#include "terrain/state.h"
