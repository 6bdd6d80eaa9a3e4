// The picture screen as a PNG.
#include "image/png_out.h"

#include <vector>

#include "host/host.h"
#include "image/picture.h"

namespace {
uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }
}  // namespace

Result write_png(const char* path) {
    const int width = picture.width, height = picture.height;
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        picture_read_row(0, width, y, indices.data());
        uint8_t* out = &rgb[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) out[x * 3 + c] = to8(palette[indices[static_cast<size_t>(x)] * 3 + c]);
    }
    return host_write_png(path, width, height, rgb.data()) ? done() : failed(-2, "Error writing file!");
}
