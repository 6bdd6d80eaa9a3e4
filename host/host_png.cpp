// The current screen as a PNG, through libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "host/host.h"

namespace {

uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

// True-colour image of the current mode.
bool screen_rgb(std::vector<uint8_t>& rgb, int& width, int& height) {
    const HostVideo& v = host_video();
    if (v.mode == text_mode) return false;
    width = v.width;
    height = v.height;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int index;
            if (v.mode == panel_mode) {
                const int offset = y * 80 + x / 8;
                const int bit = 0x80 >> (x & 7);
                int value = 0;
                for (int p = 0; p < 4; ++p)
                    if (v.planes[p][offset] & bit) value |= 1 << p;
                index = host_dac_index_for_pixel(value);
            } else {
                index = v.linear[static_cast<size_t>(y) * width + x];
            }
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) out[c] = to8(v.dac[index][c]);
        }
    }
    return true;
}

// libpng reports through these instead of printing: an error goes back to
// the setjmp of the write, which then fails; a warning changes nothing.
[[noreturn]] void png_error_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_quietly(png_structp, png_const_charp) {}

// The header and the rows; false when libpng gave up. Nothing here needs
// undoing when its error jumps back.
bool write_png_rows(png_structp png, png_infop info, std::FILE* f, int width, int height, const uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool host_write_png(const char* path, int width, int height, const uint8_t* rgb) {
    std::FILE* f = host_atomic_open(path);
    if (!f) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly, png_warning_quietly);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && write_png_rows(png, info, f, width, height, rgb);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) {
        host_atomic_abort(f);
        return false;
    }
    return host_atomic_commit(f);
}

bool host_save_png(const char* path) {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!screen_rgb(rgb, width, height)) return false;
    return host_write_png(path, width, height, rgb.data());
}
