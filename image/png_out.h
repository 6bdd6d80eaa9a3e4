// The picture screen as a PNG file (8-bit RGB), for the batch command
// line's "--render FILE.png".
#pragma once

#include <cstdint>

#include "core/result.h"

// Reads the current picture through the driver: width x height palette
// indices, each shown as its DAC colour with the six bits spread over eight
// (63 becomes 255), as the display shows it. Done; -2 "Error writing file!"
// (the file is deleted).
Result write_png(const char* path);
// The same file from pixels in memory (width bytes a row) and a palette of
// 6-bit components.
Result write_png_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]);
