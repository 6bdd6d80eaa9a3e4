// PCX picture files: version 5, one 8-bit plane, run-length encoded rows,
// the 256-colour palette block (12, then 768 bytes of 8-bit RGB) at the end.
// Pixels pass between the file and the picture screen one row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/result.h"

constexpr int pcx_header_bytes = 128;
constexpr int pcx_palette_block = 769;  // the byte 12 and 256 RGB entries
constexpr int pcx_max_width = 1024;     // the row buffer
constexpr int pcx_input_bytes = 4096;   // the input buffer
constexpr size_t pcx_write_buffer_bytes = 1 << 20;

// The writer codes into a large buffer and writes it a buffer at a time (a
// picture of up to 1024 x 768 mostly in one write). Only bytes coded first
// are written out, so the megabyte is never cleared: a start that writes no
// picture does not touch it.
struct PcxBuffer {
    uint8_t bytes[pcx_write_buffer_bytes];
};

// Where the decoder takes its bytes: the file through the input buffer (or,
// with no file, only what the buffer holds). A run that passes the end of a
// row is carried over into the next one.
struct PcxSource {
    std::FILE* file = nullptr;
    uint8_t buffer[pcx_input_bytes];
    int length = 0;    // bytes in the buffer
    int position = 0;  // next byte to take
    int run_left = 0;  // copies of run_value still owed to the next row
    uint8_t run_value = 0;
};

// What the header says of the picture.
struct PcxInfo {
    int width = 0, height = 0;
    int bytes_per_line = 0;
};

// --- rows
// Encodes count pixels into out (room for 2 x count bytes); the byte count.
int pcx_encode_row(const uint8_t* pixels, int count, uint8_t* out);
// Decodes count pixels, keeping the first `capacity` of them in pixels.
// False when the bytes ran out first; the pixels not decoded are then 0.
bool pcx_decode_row(PcxSource& source, int count, uint8_t* pixels, int capacity);

// --- files (the message of a failure to write: "Error writing file!")
Result write_pcx(const char* path);  // the picture screen; done, or -2 (an old file kept)
// The same file from pixels in memory (width bytes a row, width at most
// pcx_max_width) and a palette of 6-bit components.
Result write_pcx_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]);
// The header checked, nothing shown: done; -2 not readable ("Error reading
// file!"); -3 not a supported PCX ("Unknown PCX format!"); -5 too wide
// ("Picture too wide!").
Result read_pcx_header(const char* path, PcxInfo& info);
// Shows the picture in the current picture mode and keeps it in ZELTA.TMP:
// done; -2 cut short (what was there is shown); the header's failures as above.
Result read_pcx(const char* path);
