// Picture to altitude.
#include "image/picture_altitude.h"

#include <cstdint>

#include "core/landscape_grid.h"
#include "core/paths.h"
#include "image/picture.h"

void convert_picture(int mode) {
    uint8_t grey_table[256] = {};
    if (mode == 1) {
        uint8_t palette[768];
        picture_get_palette(palette, 0, 256);
        for (int i = 0; i < 256; ++i) {
            const uint32_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
            // The weights add up to 100, so a 6-bit white (63, 63, 63) stays 63.
            grey_table[i] = static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
        }
    }
    const int32_t w = picture.width, h = picture.height;
    uint8_t row[1024];
    for (int32_t j = 0; j <= 257; ++j) {
        // Dividing by 258 keeps the last sample inside: with h = 200, j = 257 gives 51400 / 258 =
        // 199.
        const int32_t y = (h * j) / 258;
        picture_read_row(0, w, y, row);
        for (int32_t k = 0; k <= 257; ++k) {
            const uint8_t p = row[(w * k) / 258];
            // Picture row 0 lands at first index 257. Both scales end close together: 63 * 64 =
            // 4032, 255 * 16 = 4080.
            cell(grids.mount, 257 - j, k) = static_cast<int16_t>(mode == 1 ? grey_table[p] * 64 : p * 16);
        }
    }
}

void picture_to_altitude(int mode) {
    make_mount_resident();
    make_color_resident();
    show_picture_file(temp_paths.picture);  // without a picture: "No image rendered!" is converted
    // Must follow the showing, since it samples the screen.
    convert_picture(mode);
    grids.swap.mount_changed = 1;
}
