// The panel screen (640 x 480, 16 colours, four bit planes), the keyboard,
// the clock and the mouse driver, as the rest of the program sees them.
// Coordinates are signed 16-bit pixels from the top left; nothing is
// clipped, callers keep coordinates on the screen.
#pragma once

#include <cstdint>

// --- key codes as the BIOS delivers them (scan code << 8 | character)
constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_enter = 0x1C0D;
constexpr uint16_t key_backspace = 0x0E08;
constexpr uint16_t key_space = 0x3920;
constexpr uint16_t key_delete = 0x5300;
constexpr uint16_t key_right = 0x4D00;
constexpr uint16_t key_left = 0x4B00;
constexpr uint16_t key_f10 = 0x4400;
constexpr uint16_t key_alt_q = 0x1000;
constexpr uint16_t key_minus = 0x0C2D;  // main keyboard
constexpr uint16_t key_digit_0 = 0x0B30;
constexpr uint16_t key_digit_8 = 0x0938;
constexpr uint16_t key_ctrl_z = 0x2C1A;
constexpr uint16_t key_ctrl_y = 0x1519;
constexpr uint16_t key_f_lower = 0x2166;
constexpr uint16_t key_f_upper = 0x2146;

// --- mouse buttons in a state word
constexpr int button_left = 1;
constexpr int button_right = 2;

// --- panel colour roles
constexpr int colour_outline = 0;
constexpr int colour_background = 11;
constexpr int colour_face = 12;
constexpr int colour_highlight = 13;
constexpr int colour_text = 14;
constexpr int colour_editing = 15;

struct ScreenState {
    int16_t saved_video_mode = -1;       // the mode found at start, taken once
    int16_t pointer_shape = 0;           // 0 none yet, 1 arrow, 2 hourglass
    int16_t xor_rect[4] = {-1, -1, -1, -1};  // the marker on screen, all -1 when none
    bool unseen = false;  // batch runs: nobody sees the panel, its drawing is skipped
};

using Rgb6 = uint8_t[3];
extern const uint8_t panel_palette[16][3];
extern const uint16_t pointer_arrow_masks[32];
extern const uint16_t pointer_busy_masks[32];

// Display mode and palette.
// Mode 0x12 and the panel palette; empties the gadget lists. False when the
// adapter has no mode 0x12.
bool set_panel_mode();
void restore_video_mode();
void load_palette16(const uint8_t table[16][3]);
void load_panel_palette();
void read_dac(int first, int count, uint8_t* destination);  // count RGB triples

// Drawing.
void plot_pixel(int16_t x, int16_t y, int colour);
int read_pixel(int16_t x, int16_t y);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour);  // -1: exclusive-or 15
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour);
void draw_pixel_row(int16_t x, int count, int16_t y, const uint8_t* colours);
void read_plane_bytes(int16_t x, int16_t y, int plane, int count, uint8_t* destination);
bool screen_blank();  // nothing drawn since the mode was set: every pixel 0
void write_plane_bytes(int16_t x, int16_t y, int plane, int count, const uint8_t* source);
void draw_glyph(uint8_t ch, int16_t x, int16_t y, int foreground, int background, int transparent);
void draw_text(const char* text, int16_t x, int16_t y, int foreground, int background);
void draw_shadow_text(const char* text, int16_t x, int16_t y, int text_colour, int shadow_colour,
                      int background);
void draw_heading(int16_t x, int16_t y, const char* text);  // colour 0, shadow 13 on 12
void xor_rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The four sides of (l, t)-(r, b): right and bottom in `lower`, then top and
// left in `upper`, which take the corners.
void bevel(int l, int t, int r, int b, int upper, int lower);
void draw_circle(int16_t cx, int16_t cy, int16_t radius, int colour);
void flash_screen();                         // the visual bell
void bios_put_char(int row, int column, uint8_t ch);  // colour 15, picture modes

// Keyboard and clock; neither waits.
uint16_t read_key();
uint32_t clock_ticks();
// The loops that wait for the person call this once a round: it may sleep
// until input arrives (the polls themselves never wait).
void release_time_slice(int longest_ms = 0);  // waits for input a moment (0) or at most that long

// Mouse driver.
int mouse_reset();  // -1 installed, 0 not
void mouse_show();
void mouse_hide();
void mouse_state(int& x, int& y, int& buttons);
void mouse_press_info(int button_mask, int& x, int& y, int& buttons);
void mouse_release_info(int button_mask, int& x, int& y, int& buttons);
void set_pointer_shape(int hot_x, int hot_y, const uint16_t masks[32]);
void pointer_arrow();
void pointer_busy();

// The layer's record, which holds the state of this header.
#include "ui/state.h"
