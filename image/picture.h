// The picture modes: VGA 320 x 200 and four VESA modes behind one table of
// driver operations, and ZELTA.TMP, which keeps the last picture for "View",
// "Save PCX" and the picture-to-altitude conversion.
#pragma once

#include <cstdint>

struct PictureOps {
    int (*set_picture_mode)(int mode, uint8_t info[256]);
    void (*set_palette)(const uint8_t* entries, int first, int count);  // 6-bit RGB triples
    void (*get_palette)(uint8_t* entries, int first, int count);
    void (*write_row)(int x, int count, int y, const uint8_t* source);
    void (*read_row)(int x, int count, int y, uint8_t* destination);
    void (*fill_row)(int x, int count, int y, uint8_t colour);
    void (*put_pixel)(int x, int y, uint8_t colour);
    void (*select_read_bank)(int bank);
    void (*select_write_bank)(int bank);
};

struct PictureDriver {
    int16_t index = 0;       // 0 VGA 320x200, 1..4 VESA 640x400 .. 1024x768
    int16_t mode = 0x13;
    int16_t width = 320;
    int16_t height = 200;
    int16_t extent_a = 320;  // projection scales of the renderer
    int16_t extent_b = 280;
    PictureOps ops{};
};
extern PictureDriver picture;

int select_driver(int index);        // 1 selected; -2 VESA mode not available
int vesa_mode_available(int mode);   // 1 or -2
int driver_for_size(int width, int height);  // the smallest driver that holds it, -1 none
int save_picture_file(const char* path);     // 1 written; -2 failed
int show_picture_file(const char* path);     // 1 shown; -2 no file ("No image rendered!")
void flash_background();
void palette_to_8bit(const uint8_t in[768], uint8_t out[768]);

// The current driver's operations.
int set_picture_mode();  // enters the current driver's mode
void picture_set_palette(const uint8_t* entries, int first, int count);
void picture_get_palette(uint8_t* entries, int first, int count);
void picture_write_row(int x, int count, int y, const uint8_t* source);
void picture_read_row(int x, int count, int y, uint8_t* destination);
void picture_fill_row(int x, int count, int y, uint8_t colour);
void picture_put_pixel(int x, int y, uint8_t colour);
