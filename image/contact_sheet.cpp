// The contact sheet grid.
#include "image/contact_sheet.h"

#include <cmath>
#include <cstring>

#include "host/host.h"

namespace {

// Lays out equal tiles in one RGB buffer and paints pictures and captions into it. sheet_layout
// has to succeed first, as it sets the sizes and allocates the buffer the others write to. After
// that tiles can be filled in any order, since tile_origin places each from its index alone.
constexpr uint8_t background[3] = {24, 24, 24};
constexpr uint8_t caption_ink[3] = {255, 255, 255};

// Repeats the top two bits at the bottom so the full range is reached: 63 gives 252 | 3 = 255.
uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

// The top-left pixel of tile `index`.
void tile_origin(const ContactSheet& s, int index, int& x, int& y) {
    x = sheet_gap + (index % s.columns) * (s.tile_width + sheet_gap);
    y = sheet_gap + (index / s.columns) * (s.tile_height + sheet_caption + sheet_gap);
}

}  // namespace

bool sheet_layout(ContactSheet& s, int count, int tile_width, int tile_height) {
    s = ContactSheet{};
    if (count < 1 || tile_width < 1 || tile_height < 1) return false;
    // Rounding up both ways leaves room for every picture: 5 pictures give 3 columns and 2 rows.
    s.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    s.rows = (count + s.columns - 1) / s.columns;
    s.tile_width = tile_width;
    s.tile_height = tile_height;
    const int64_t w = sheet_gap + static_cast<int64_t>(s.columns) * (tile_width + sheet_gap);
    const int64_t h = sheet_gap + static_cast<int64_t>(s.rows) * (tile_height + sheet_caption + sheet_gap);
    // Checked in 64 bits before the sizes are narrowed to int; on refusal rgb stays empty.
    if (w * h * 3 > sheet_bytes_max) return false;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    s.rgb.resize(static_cast<size_t>(w * h * 3));
    for (size_t i = 0; i < s.rgb.size(); i += 3) std::memcpy(&s.rgb[i], background, 3);
    return true;
}

void sheet_put_picture(ContactSheet& s, int index, const uint8_t* indices, const uint8_t* palette) {
    uint8_t rgb[768];
    for (int i = 0; i < 768; ++i) rgb[i] = to8(palette[i]);
    int x0, y0;
    tile_origin(s, index, x0, y0);
    for (int y = 0; y < s.tile_height; ++y) {
        uint8_t* out = &s.rgb[(static_cast<size_t>(y0 + y) * s.width + x0) * 3];
        const uint8_t* in = indices + static_cast<size_t>(y) * s.tile_width;
        for (int x = 0; x < s.tile_width; ++x) std::memcpy(out + 3 * x, &rgb[3 * in[x]], 3);
    }
}

void sheet_put_caption(ContactSheet& s, int index, const char* text) {
    int x0, y0;
    tile_origin(s, index, x0, y0);
    const int n = static_cast<int>(std::strlen(text));
    // A caption wider than its tile starts left of x0, so both ends get cut.
    const int left = x0 + (s.tile_width - 8 * n) / 2, top = y0 + s.tile_height + (sheet_caption - 16) / 2;
    for (int i = 0; i < n; ++i) {
        // The cast keeps characters above 127 from giving a negative index.
        const uint8_t* glyph = &bios_font_8x16[static_cast<uint8_t>(text[i]) * 16];
        for (int r = 0; r < 16; ++r)
            for (int b = 0; b < 8; ++b) {
                const int x = left + 8 * i + b;
                // Bit 7 is the leftmost pixel; clipping to the tile's width protects neighbouring
                // captions.
                if (!(glyph[r] & (0x80 >> b)) || x < x0 || x >= x0 + s.tile_width) continue;
                std::memcpy(&s.rgb[(static_cast<size_t>(top + r) * s.width + x) * 3], caption_ink, 3);
            }
    }
}

int sheet_write_png(const ContactSheet& s, const char* path) {
    return host_write_png(path, s.width, s.height, s.rgb.data()) ? 1 : -2;
}
