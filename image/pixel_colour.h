// Pixel colour: a class colour and a brightness become a darkened, hazed,
// exposed true colour 0x00RRGGBB. The palette builder runs the same
// conversion over the colours a render will produce.
#pragma once

#include <cstdint>

using PackedColour = int32_t;  // red bits 16-23, green 8-15, blue 0-7

struct PixelColourState {
    PackedColour current_colour = 0;  // written by pack_rgb
    int32_t cell_distance = 0;        // 0..32,000, of the last point given to cell_haze
    int32_t cell_haze_amount = 0;     // 0..1,000,000
    int32_t haze_colour_index = 26;   // 25 while the sky is drawn, else 26
    // ceil(2^40 / haze_divisor), kept while the divisor stays (0: none yet)
    int32_t haze_divisor = 0;
    uint64_t haze_inverse = 0;
};

struct CellHaze {
    int32_t distance = 0;  // 0..32,000
    int32_t amount = 0;    // 0..1,000,000
};

// The point (30a, 30b, 30c): its distance from the camera and haze amount.
CellHaze haze_at(int32_t a, int32_t b, int32_t c);
void use_haze(const CellHaze& haze);  // as the current cell's
void cell_haze(int32_t a, int32_t b, int32_t c);  // haze_at, then use_haze
// Darkening by brightness, haze, exposure, limit, pack_rgb.
void shade_colour(int32_t red, int32_t green, int32_t blue, int32_t brightness);
void pack_rgb(int32_t red, int32_t green, int32_t blue);

// `pixel` is a part of the layer's record (image/state.h).
