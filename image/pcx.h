// PCX picture files: version 5, one 8-bit plane, run-length encoded rows,
// the 256-colour palette block (12, then 768 bytes of 8-bit RGB) at the end.
// Pixels pass between the file and the picture screen one row at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ui/file_requester.h"

constexpr int pcx_header_bytes = 128;
constexpr int pcx_palette_block = 769;  // the byte 12 and 256 RGB entries
constexpr int pcx_max_width = 1024;     // the row buffer
constexpr int pcx_input_bytes = 4096;   // the input buffer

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

struct PcxState {
    FileChoice load;  // the last choices of "Load PCX" and "Save PCX"
    FileChoice save;
};
extern PcxState pcx_files;

// --- rows
// Encodes count pixels into out (room for 2 x count bytes); the byte count.
int pcx_encode_row(const uint8_t* pixels, int count, uint8_t* out);
// Decodes count pixels, keeping the first `capacity` of them in pixels.
// False when the bytes ran out first; the pixels not decoded are then 0.
bool pcx_decode_row(PcxSource& source, int count, uint8_t* pixels, int capacity);

// --- files
int write_pcx(const char* path);  // the picture screen; 1 done, -2 failed (the file is deleted)
// The same file from pixels in memory (width bytes a row, width at most
// pcx_max_width) and a palette of 6-bit components.
int write_pcx_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]);
// Shows the picture and waits for Esc or a button: 1 shown; -2 not readable
// or cut short (what was there is shown); -3 not a supported PCX; -5 too wide.
int read_pcx(const char* path);
int load_pcx_dialog();  // -1 cancelled, else the result of read_pcx
int load_pcx_file(const char* path);  // as load_pcx_dialog with `path` chosen
// What the panel says about a failed read_pcx result (-2, -3, -5).
const char* pcx_read_message(int result);
int save_pcx_dialog();  // -1 cancelled or overwrite refused, else the result of write_pcx
