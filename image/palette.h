// The 256-colour palette chosen for each picture, and the mapping of spans
// of true colours to its indices, optionally dithered.
#pragma once

#include <cstdint>

#include "render/pixel_colour.h"

extern uint8_t picture_palette[256][3];  // 6-bit components; entry 0 black

int build_palette();          // 1 built or skipped; -1 aborted
void sort_palette();          // also the palette step of start-up
void load_picture_palette();  // before each render and script frame

// Spans of one picture row. The arrays are overwritten with the palette
// indices (one byte per pixel from the start of the array) before writing.
void emit_span(int first, int last, int row, PackedColour* colours);
void emit_solid_span(int first, int last, int row, PackedColour colour);  // clips to the width
void emit_dithered_span(int first, int last, int row, PackedColour* colours);
