// The picture screen as a PNG, through libpng.
#include "image/png_out.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "image/picture.h"

namespace {
uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }
}  // namespace

int write_png(const char* path) {
    const int width = picture.width, height = picture.height;
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return -2;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;  // libpng's errors come back here
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            picture_read_row(0, width, y, indices.data());
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] =
                        to8(palette[indices[static_cast<size_t>(x)] * 3 + c]);
            png_write_row(png, rgb.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok ? 1 : -2;
}
