// Shading: a brightness 0..255 for each of the two triangles of every grid
// square, from the light direction, the contrast of colour entry 24, the
// roughness noise and, with shadows on, the cast shadows.
#pragma once

#include <cstdint>

struct ShadingState {
    float shading_contrast = 0.75f;  // (255 - red of entry 24) / 128
    int32_t contrast = 192;          // trunc(shading_contrast * 256), per run
    int32_t light_vector[3] = {179, 0, 181};
    int16_t ray_step[3] = {0, 0, 0}; // custom light: column, row (1/256 cell), height
    // A level triangle's brightness (the ocean) and its display form (the
    // sky). They start at what the start light and contrast give, so that a
    // landscape whose shades came from its file has a lit sky and ocean.
    int32_t flat_brightness = 213;
    int32_t flat_brightness_display = 233;
};

struct EdgeVector {
    int16_t x = 0, y = 0, z = 0;
};

// Fills `brite` for the current poly step; skipped while its mark is current.
// On up to `threads` threads the same grid and generator state.
int shade_pass(int32_t threads = 1);  // 1 done or skipped, -1 aborted
// The unit normal of a x b (scaled by 256) dotted with `light`, >> 8.
int16_t normal_dot(const EdgeVector& a, const EdgeVector& b, const int32_t light[3]);
// 0..255 under the light vector (squared with "Exager"), over the contrast floor.
int32_t facet_brightness(const EdgeVector& a, const EdgeVector& b);
// 0..255 under the dim ambient light of a shadowed triangle.
int32_t shadow_brightness(const EdgeVector& a, const EdgeVector& b);
// Whether higher ground hides cell (row, column) from the light preset.
int shadow_ray(int32_t row, int32_t column);  // 1 shadowed, 0 lit
// The contrast from colour entry 24; with `mark_stale` the shading must run again.
void update_shading_contrast(bool mark_stale);

// The layer's record, which holds the state of this header.
#include "terrain/state.h"
