// The picture screen as a PNG.
#include "image/png_out.h"

#include <vector>

#include "host/host.h"
#include "image/picture.h"

namespace {
// The top two of the six bits fill the two freed low bits, so 0 stays 0 and 32 becomes 128 + 2 =
// 130.
uint8_t to8(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }
}  // namespace

Result write_png(const char* path) {
    const int width = picture.width, height = picture.height;
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Rows are packed without padding, because write_png_pixels walks the pixels as one run of
    // width * height.
    for (int y = 0; y < height; ++y) picture_read_row(0, width, y, &pixels[static_cast<size_t>(y) * width]);
    return write_png_pixels(path, width, height, pixels.data(), palette);
}

Result write_png_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]) {
    // Widening before multiplying keeps the byte count out of int arithmetic.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + static_cast<size_t>(c)] = to8(palette[pixels[i] * 3 + c]);
    // A false return from the host is the one failure reported here.
    return host_write_png(path, width, height, rgb.data()) ? done() : failed(-2, "Error writing file!");
}
