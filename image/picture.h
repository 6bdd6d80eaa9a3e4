// The picture modes: VGA 320 x 200 and four VESA modes behind one table of
// driver operations, and ZELTA.TMP, which keeps the last picture for "View",
// "Save PCX" and the picture-to-altitude conversion.
//
// Colours are palette indices 0..255; palettes are RGB triples of 6-bit
// components as the DAC holds them. x, y are pixels from the top left.
#pragma once

#include <cstdint>
#include <string>

struct PictureOps {
    int (*set_picture_mode)(int mode, uint8_t info[256]);  // VGA: 1 set, 0 not; VESA: 1 or 0
    void (*set_palette)(const uint8_t* entries, int first, int count);  // 6-bit RGB triples
    void (*get_palette)(uint8_t* entries, int first, int count);
    void (*write_row)(int x, int count, int y, const uint8_t* source);
    void (*read_row)(int x, int count, int y, uint8_t* destination);
    void (*fill_row)(int x, int count, int y, uint8_t colour);
    void (*put_pixel)(int x, int y, uint8_t colour);
    void (*select_read_bank)(int bank);   // VGA: nothing
    void (*select_write_bank)(int bank);
};
extern const PictureOps vga_picture_ops;
extern const PictureOps vesa_picture_ops;

// The VESA windows through which the 64 KB banks of the picture are seen.
constexpr int16_t no_bank = 255;
struct VesaWindows {
    int16_t read_window = 0;
    uint16_t read_segment = 0xA000;
    int16_t write_window = 0;
    uint16_t write_segment = 0xA000;
    int16_t granularity_factor = 16;  // 64 / window granularity in KB
    int16_t read_bank = no_bank;      // last bank put in each window; 255 none
    int16_t write_bank = no_bank;
};

struct PictureDriver {
    int16_t index = 0;       // 0 VGA 320x200, 1..4 VESA 640x400 .. 1024x768
    int16_t mode = 0x13;
    int16_t width = 320;     // rows are exactly width bytes apart
    int16_t height = 200;
    int16_t extent_a = 320;  // projection scales of the renderer
    int16_t extent_b = 280;
    PictureOps ops = vga_picture_ops;
    VesaWindows vesa;
    uint8_t mode_info[256] = {};  // the information block of the last VESA mode set
};

constexpr int picture_driver_count = 5;

// --- drivers
int select_driver(int index);        // 1 selected; -2 VESA mode not available (nothing changes)
int vesa_mode_available(int mode);   // 1 or -2
int driver_for_size(int width, int height);  // the smallest driver that holds it, -1 none
std::string driver_size_name(int index);      // "640x480" (index 0..4)
int driver_named(const char* size);           // the driver of "WxH", -1 none

// --- the kept picture (palette, then width x height pixels; no header)
int save_picture_file(const char* path);  // 1 written; -2 failed (the file is deleted)
int show_picture_file(const char* path);  // 1 shown; -2 no file ("No image rendered!")
void flash_background();                  // entry 0 inverted for about two ticks
void palette_to_8bit(const uint8_t in[768], uint8_t out[768]);  // each component x 4

// --- the current driver's operations
int set_picture_mode();  // enters the current driver's mode
void picture_set_palette(const uint8_t* entries, int first, int count);
void picture_get_palette(uint8_t* entries, int first, int count);
void picture_write_row(int x, int count, int y, const uint8_t* source);
void picture_read_row(int x, int count, int y, uint8_t* destination);
void picture_fill_row(int x, int count, int y, uint8_t colour);
void picture_put_pixel(int x, int y, uint8_t colour);
void select_read_bank(int bank);
void select_write_bank(int bank);
// Row y for writing straight into picture memory, the bank logic paid once
// a row: the write bank the row starts in is selected and a pointer to its
// column 0 returned; columns from `split` on lie in the next bank (split is
// the width when the whole row lies in one). Null for a row outside the
// picture. The writer marks the screen changed (host_mark_dirty).
uint8_t* picture_row_for_writing(int y, int& split);
void picture_changed();  // after writing through picture_row_for_writing
// Row y in the host's memory behind the bank windows, for the bands of a
// shared render, which write side by side where one window could show only
// one bank at a time. Null for a row outside the picture.
uint8_t* picture_row_direct(int y);

// The layer's record, which holds the state of this header.
#include "image/state.h"
