// The panel screen layer over the emulated VGA memory, keyboard, clock and
// mouse driver.
#include "ui/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exact.h"
#include "core/trig.h"
#include "host/host.h"
#include "ui/gadget.h"

// Draws the 640 x 480 panel into four emulated bit planes, each holding one bit of every pixel's
// colour number, and hands keyboard, clock and mouse calls on to the host. Lines and single pixels
// take their colour through pen() and reach the planes by put() or hline(); glyphs and raw plane
// bytes are written directly. All of these skip the planes while screen.unseen is set. A write
// first calls planes_to_draw(), which ends the blank state, and host_mark_dirty() follows once the
// pixels are in place. Boxes, circles and the exclusive-or marker also hide the pointer while they
// draw.
const uint8_t panel_palette[16][3] = {
    {0, 0, 0},    {8, 12, 32},  {12, 28, 12}, {16, 32, 16}, {20, 36, 20}, {24, 40, 24},
    {24, 20, 12}, {28, 24, 16}, {32, 28, 20}, {36, 32, 24}, {40, 36, 28}, {18, 18, 18},
    {24, 24, 24}, {32, 32, 32}, {40, 40, 40}, {48, 48, 48}};

const uint16_t pointer_arrow_masks[32] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,  // screen mask
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,  // pointer mask
    0x7F80, 0x7FC0, 0x7C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0180};

const uint16_t pointer_busy_masks[32] = {
    0x0000, 0x0000, 0x0000, 0x8001, 0xC003, 0xE007, 0xF00F, 0xF81F,  // screen mask
    0xF00F, 0xE007, 0xC003, 0x8001, 0x0000, 0x0000, 0x0000, 0xFFFF,
    0x0000, 0x7FFE, 0x6006, 0x300C, 0x1818, 0x0C30, 0x0660, 0x03C0,  // pointer mask
    0x0660, 0x0C30, 0x1998, 0x33CC, 0x67E6, 0x7FFE, 0x0000, 0x0000};

namespace {

using Planes = uint8_t[4][plane_bytes];

// The planes about to be written: the host no longer takes them for blank.
inline Planes& planes_to_draw() {
    // Every write to the planes must come through here: if the flag stayed set, screen_blank()
    // would be wrong and read_plane_bytes() would return zeros for pixels already drawn.
    HostVideo& v = host_video();
    v.planes_blank = false;
    return v.planes;
}

// One pixel of the planes: the colour's low four bits, or exclusive-or 15.
inline void put(int x, int y, int colour) {
    // Pixels off the screen are dropped one by one, so a sloping line may cross the edge. The test
    // comes before planes_to_draw(), so a dropped pixel does not end the blank state.
    if (x < 0 || x >= 640 || y < 0 || y >= 480 || screen.unseen) return;
    Planes& planes = planes_to_draw();
    // A row is 80 bytes with the leftmost pixel in the top bit: x = 13, y = 2 gives offset 161 and
    // bit 0x04.
    const int offset = y * 80 + (x >> 3);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    // Flipping the bit in all four planes turns colour 5 into 10, and a second flip brings 5 back.
    if (colour < 0) {
        for (auto& plane : planes) plane[offset] ^= bit;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if ((colour >> p) & 1)
            planes[p][offset] |= bit;
        else
            planes[p][offset] &= static_cast<uint8_t>(~bit);
    }
}

// A row of pixels from x1 to x2 inclusive (x1 <= x2), a byte at a time.
void hline(int x1, int x2, int y, int colour) {
    if (y < 0 || y >= 480 || screen.unseen) return;
    // Clipping to 0..639 keeps the byte loop within this row's 80 bytes; a span wholly off one
    // side ends with x1 > x2 and draws nothing.
    if (x1 < 0) x1 = 0;
    if (x2 > 639) x2 = 639;
    if (x1 > x2) return;
    Planes& planes = planes_to_draw();
    for (int xb = x1 >> 3; xb <= x2 >> 3; ++xb) {
        // lo and hi are the first and last pixel wanted in this byte. For x1 = 3, x2 = 12, byte 0
        // has lo 3, hi 7 and mask 0x1F, and byte 1 has lo 0, hi 4 and mask 0xF8.
        const int lo = xb * 8 < x1 ? x1 - xb * 8 : 0;
        const int hi = xb * 8 + 7 > x2 ? x2 - xb * 8 : 7;
        const uint8_t mask = static_cast<uint8_t>((0xFF >> lo) & (0xFF << (7 - hi)));
        const int offset = y * 80 + xb;
        if (colour < 0) {
            for (auto& plane : planes) plane[offset] ^= mask;
            continue;
        }
        for (int p = 0; p < 4; ++p) {
            if ((colour >> p) & 1)
                planes[p][offset] |= mask;
            else
                planes[p][offset] &= static_cast<uint8_t>(~mask);
        }
    }
}

// Colour -1 draws by exclusive-or with 15; any other colour uses its low
// four bits (so -2 is colour 14, not a second exclusive-or).
inline int pen(int colour) { return colour == -1 ? -1 : colour & 15; }

}  // namespace

// ---------------------------------------------------------------------------
// Display mode and palette

bool set_panel_mode() {
    HostVideo& v = host_video();
    // -1 means no mode saved yet. Saving just once keeps a later call, made with the panel already
    // up, from replacing the starting mode with 0x12.
    if (screen.saved_video_mode == -1) screen.saved_video_mode = static_cast<int16_t>(v.mode);
    clear_gadget_lists();
    host_set_mode(0x12);
    // Success is judged by the mode the host now reports. On failure the palette is not loaded,
    // but the gadget lists have already been emptied.
    if (v.mode != 0x12) return false;
    load_panel_palette();
    return true;
}

// Falls back to text mode when set_panel_mode() never saved one.
void restore_video_mode() { host_set_mode(screen.saved_video_mode < 0 ? text_mode : screen.saved_video_mode); }

void load_palette16(const uint8_t table[16][3]) {
    HostVideo& v = host_video();
    // Replaces only DAC entries 0 to 15. With page 0 selected below, these are the entries the 16
    // pixel colours show.
    std::memcpy(v.dac, table, 16 * 3);
    v.paging16 = true;  // 16 colour pages of 16, page 0
    v.colour_page = 0;
    host_mark_dirty();
}

void load_panel_palette() { load_palette16(panel_palette); }

void read_dac(int first, int count, uint8_t* destination) {
    const HostVideo& v = host_video();
    // Stops after entry 255 and leaves the rest of the destination untouched: first = 250, count =
    // 10 fills six triples.
    for (int i = 0; i < count && first + i < 256; ++i)
        std::memcpy(destination + 3 * i, v.dac[first + i], 3);
}

// ---------------------------------------------------------------------------
// Drawing

void plot_pixel(int16_t x, int16_t y, int colour) {
    put(x, y, pen(colour));
    host_mark_dirty();
}

int read_pixel(int16_t x, int16_t y) {
    // Off the screen the answer is 0, which a caller cannot tell from a pixel of colour 0.
    if (x < 0 || x >= 640 || y < 0 || y >= 480) return 0;
    const HostVideo& v = host_video();
    const int offset = y * 80 + (x >> 3);
    const int bit = 0x80 >> (x & 7);
    int value = 0;
    for (int p = 0; p < 4; ++p)
        if (v.planes[p][offset] & bit) value |= 1 << p;
    return value;
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour) {
    const int c = pen(colour);
    if (y1 == y2) {
        // hline() needs its ends in ascending order, so they are sorted here; both ends are drawn.
        hline(x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1, y1, c);
    } else if (x1 == x2) {
        const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
        for (int y = top; y <= bottom; ++y) put(x1, y, c);
    } else {
        // Bresenham: one pixel per step along the major axis.
        int dx = x2 - x1, dy = y2 - y1;
        const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        dx = dx < 0 ? -dx : dx;
        dy = dy < 0 ? -dy : dy;
        int x = x1, y = y1;
        if (dx >= dy) {
            // err tells when to step in y, and a tie stays on the row. From (0, 0) to (4, 2) it
            // starts at 0 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1), (4, 2). Drawn
            // backwards the line passes through (3, 2) and (1, 1) instead, so an exclusive-or
            // slope must be erased with its ends in the same order.
            int err = 2 * dy - dx;
            for (int i = 0; i <= dx; ++i) {
                put(x, y, c);
                if (err > 0) {
                    y += sy;
                    err -= 2 * dx;
                }
                err += 2 * dy;
                x += sx;
            }
        } else {
            int err = 2 * dx - dy;
            for (int i = 0; i <= dy; ++i) {
                put(x, y, c);
                if (err > 0) {
                    x += sx;
                    err -= 2 * dy;
                }
                err += 2 * dx;
                y += sy;
            }
        }
    }
    host_mark_dirty();
}

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour) {
    mouse_hide();
    // Both corners are included. x1 and x2 may come in either order, as draw_line() sorts them,
    // but y1 > y2 draws nothing.
    for (int y = y1; y <= y2; ++y) draw_line(x1, static_cast<int16_t>(y), x2, static_cast<int16_t>(y), colour);
    mouse_show();
}

void draw_pixel_row(int16_t x, int count, int16_t y, const uint8_t* colours) {
    if (screen.unseen) return;
    // The mask keeps each colour within 0..15, so a row never draws by exclusive-or.
    for (int i = 0; i < count; ++i) put(x + i, y, colours[i] & 15);
    host_mark_dirty();
}

bool screen_blank() { return host_video().planes_blank; }

void read_plane_bytes(int16_t x, int16_t y, int plane, int count, uint8_t* destination) {
    if (screen_blank()) {  // zeros, without bringing the planes in
        std::memset(destination, 0, static_cast<size_t>(count));
        return;
    }
    // x is rounded down to a multiple of 8. The run is linear and may pass into the next row: x =
    // 632, y = 0, count = 2 reads bytes 79 and 80, the latter being the start of row 1. Bytes
    // outside the plane read as 0.
    const int offset = y * 80 + (x >> 3);
    const uint8_t* src = host_video().planes[plane & 3];
    for (int i = 0; i < count; ++i) {
        const int o = offset + i;
        destination[i] = o >= 0 && o < plane_bytes ? src[o] : 0;
    }
}

void write_plane_bytes(int16_t x, int16_t y, int plane, int count, const uint8_t* source) {
    // Leaving before planes_to_draw() keeps an unseen screen blank.
    if (screen.unseen) return;
    const int offset = y * 80 + (x >> 3);
    uint8_t* dst = planes_to_draw()[plane & 3];
    for (int i = 0; i < count; ++i) {
        const int o = offset + i;
        // Replaces eight pixels' bits in this one plane, addressed as in read_plane_bytes(); bytes
        // outside the plane are dropped.
        if (o >= 0 && o < plane_bytes) dst[o] = source[i];
    }
    host_mark_dirty();
}

void draw_glyph(uint8_t ch, int16_t x, int16_t y, int foreground, int background, int transparent) {
    if (screen.unseen) return;
    // A cell row covers one byte of each plane, or two when x is not a
    // multiple of 8: write the planes a byte at a time through masks.
    const uint8_t* glyph = &bios_font_8x16[ch * 16];
    Planes& planes = planes_to_draw();
    const int shift = x & 7;
    const int first = x >> 3;  // arithmetic: a cell left of the screen starts at byte -1
    const int fg = foreground & 15, bg = background & 15;
    for (int r = 0; r < 16; ++r) {
        const int row = y + r;
        if (row < 0 || row >= 480) continue;
        // The row is placed in the high byte of a 16-bit word and shifted right, so the word spans
        // both screen bytes. At x = 3 a full row 0xFF becomes 0x1FE0: 0x1F for the left byte, 0xE0
        // for the right.
        const unsigned set16 = (static_cast<unsigned>(glyph[r]) << 8) >> shift;  // the glyph's pixels
        const unsigned cell16 = 0xFF00u >> shift;                                // the cell's pixels
        for (int half = 0; half < 2; ++half) {
            const int xb = first + half;
            // Without this test a cell over the right edge would continue at the left of the next
            // row.
            if (xb < 0 || xb >= 80) continue;
            const uint8_t set = static_cast<uint8_t>(half ? set16 : set16 >> 8);
            const uint8_t cellmask = static_cast<uint8_t>(half ? cell16 : cell16 >> 8);
            // Transparent text alters only the glyph's own pixels; opaque text alters the whole
            // cell. When x is a multiple of 8 the second byte has nothing to touch and is skipped.
            const uint8_t touched = transparent ? set : cellmask;
            if (!touched) continue;
            const uint8_t clear = static_cast<uint8_t>(cellmask & ~set);
            const int offset = row * 80 + xb;
            for (int p = 0; p < 4; ++p) {
                // Foreground 14 on background 12, opaque: plane 0 gets no bits, plane 1 the
                // glyph's pixels, planes 2 and 3 the whole cell.
                uint8_t value = (fg >> p) & 1 ? set : 0;
                if (!transparent && ((bg >> p) & 1)) value |= clear;
                uint8_t& b = planes[p][offset];
                b = static_cast<uint8_t>((b & ~touched) | value);
            }
        }
    }
    host_mark_dirty();
}

void draw_text(const char* text, int16_t x, int16_t y, int foreground, int background) {
    // The cast keeps characters above 127 from becoming negative where char is signed.
    for (int i = 0; text[i]; ++i)
        draw_glyph(static_cast<uint8_t>(text[i]), static_cast<int16_t>(x + 8 * i), y, foreground,
                   background, 0);
}

void draw_shadow_text(const char* text, int16_t x, int16_t y, int text_colour, int shadow_colour,
                      int background) {
    for (int i = 0; text[i]; ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        const int16_t cx = static_cast<int16_t>(x + 8 * i);
        // The shadow goes first and opaque, laying down the background one pixel right and down;
        // the text then goes over it transparently, or it would wipe the shadow out.
        draw_glyph(ch, static_cast<int16_t>(cx + 1), static_cast<int16_t>(y + 1), shadow_colour,
                   background, 0);
        draw_glyph(ch, cx, y, text_colour, background, 1);
    }
}

void draw_heading(int16_t x, int16_t y, const char* text) {
    draw_shadow_text(text, x, y, colour_outline, colour_highlight, colour_face);
}

void bevel(int l, int t, int r, int b, int upper, int lower) {
    const auto p = [](int v) { return static_cast<int16_t>(v); };
    // The order settles the corners: top right and bottom left are drawn twice and end in `upper`,
    // and only bottom right keeps `lower`.
    draw_line(p(r), p(t), p(r), p(b), lower);
    draw_line(p(l), p(b), p(r), p(b), lower);
    draw_line(p(l), p(t), p(r), p(t), upper);
    draw_line(p(l), p(t), p(l), p(b), upper);
}

void xor_rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    mouse_hide();
    int16_t* r = screen.xor_rect;
    // Each corner belongs to two sides, so it is flipped twice and keeps its old colour.
    auto sides = [](int16_t a, int16_t b, int16_t c, int16_t d) {
        draw_line(a, b, c, b, -1);  // top
        draw_line(c, b, c, d, -1);  // right
        draw_line(c, d, a, d, -1);  // bottom
        draw_line(a, d, a, b, -1);  // left
    };
    auto remembered_is = [r](int16_t a, int16_t b, int16_t c, int16_t d) {
        return r[0] == a && r[1] == b && r[2] == c && r[3] == d;
    };
    // Drawing the remembered sides again erases them, provided nothing else has drawn over them
    // since. Passing four -1 values only erases, and passing the remembered rectangle again
    // changes nothing.
    if (!remembered_is(-1, -1, -1, -1) && !remembered_is(x1, y1, x2, y2)) {
        sides(r[0], r[1], r[2], r[3]);
        r[0] = r[1] = r[2] = r[3] = -1;
    }
    // A rectangle past the right or bottom edge is not drawn, and the record stays at -1 so that
    // the next call has nothing to erase.
    if (!remembered_is(x1, y1, x2, y2) && x1 < 640 && y1 < 480 && x2 < 640 && y2 < 480) {
        sides(x1, y1, x2, y2);
        r[0] = x1;
        r[1] = y1;
        r[2] = x2;
        r[3] = y2;
    }
    mouse_show();
}

void draw_circle(int16_t cx, int16_t cy, int16_t radius, int colour) {
    mouse_hide();
    int px = cx + radius, py = cy;
    // Thirty-six chords of 10 degrees each, starting from the point at angle 0 and closing at 360.
    for (int t = 10; t <= 360; t += 10) {
        const int16_t a = static_cast<int16_t>(t);
        const int nx = cx + mul10(radius, cos_deg(a));
        const int ny = cy + mul10(radius, sin_deg(a));
        draw_line(static_cast<int16_t>(px), static_cast<int16_t>(py), static_cast<int16_t>(nx),
                  static_cast<int16_t>(ny), colour);
        px = nx;
        py = ny;
    }
    mouse_show();
}

void flash_screen() {
    uint8_t rgb[3];
    read_dac(0, 1, rgb);
    HostVideo& v = host_video();
    // Only DAC entry 0 changes, so no pixel needs redrawing; a component of 0 becomes 31. The old
    // colour was read from the DAC, so this works with any palette.
    for (int c = 0; c < 3; ++c) v.dac[0][c] = static_cast<uint8_t>(rgb[c] ^ 0x1F);
    host_mark_dirty();
    const uint32_t start = clock_ticks();
    // Blocks the caller until the host has counted two ticks.
    while (host_ticks_since(start) < 2) {
    }
    std::memcpy(v.dac[0], rgb, 3);
    host_mark_dirty();
}

void bios_put_char(int row, int column, uint8_t ch) { host_bios_put_char(row, column, ch, 15); }

// ---------------------------------------------------------------------------
// Keyboard, clock, mouse

uint16_t read_key() { return host_key_read(); }
uint32_t clock_ticks() { return host_clock_ticks(); }
void release_time_slice(int longest_ms) { host_release_time_slice(longest_ms); }

int mouse_reset() { return host_mouse_reset() ? -1 : 0; }
void mouse_show() { host_mouse_show(); }
void mouse_hide() { host_mouse_hide(); }
void mouse_state(int& x, int& y, int& buttons) { host_mouse_state(x, y, buttons); }

void mouse_press_info(int button_mask, int& x, int& y, int& buttons) {
    int count = 0;
    // Turns a mask into the host's button number: button_left (1) gives 0, button_right (2) gives
    // 1. The press count is discarded.
    host_mouse_press_info(button_mask >> 1, x, y, buttons, count);
}

void mouse_release_info(int button_mask, int& x, int& y, int& buttons) {
    int count = 0;
    host_mouse_release_info(button_mask >> 1, x, y, buttons, count);
}

void set_pointer_shape(int hot_x, int hot_y, const uint16_t masks[32]) {
    host_mouse_set_shape(hot_x, hot_y, masks);
}

void pointer_arrow() {
    // The shape is sent only when the record differs. set_pointer_shape() does not update the
    // record, so after a direct call with other masks, pointer_shape must be changed before this
    // takes effect again.
    if (screen.pointer_shape != 1) {
        set_pointer_shape(0, 0, pointer_arrow_masks);
        screen.pointer_shape = 1;
    }
}

void pointer_busy() {
    if (screen.pointer_shape != 2) {
        set_pointer_shape(0, 0, pointer_busy_masks);
        screen.pointer_shape = 2;
    }
}
