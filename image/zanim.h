// The ZANIM animation file: a 256-byte header, one palette taken when the
// file is made, then raw 320 x 200 frames appended one by one. The header
// holds no frame count: it is (file length - 1,024) / 64,000.
#pragma once

#include <cstdint>

constexpr int zanim_header_bytes = 256;
constexpr int zanim_frame_bytes = 320 * 200;
constexpr int zanim_first_frame = zanim_header_bytes + 768;

// Appends the picture screen (VGA 320 x 200) as the next frame, making the
// file with its header and the display's palette first if there is none.
// 1 appended; -2 failed (a file that could not be started is deleted).
int append_zanim_frame(const char* path);
