// The one random generator of the program: a 32-bit state and a 32-bit step
// whose draws are signed 8-bit values. Seeding with the landscape number
// makes generation, colouring, cliffs and shading repeatable bit for bit.
#pragma once

#include <cstdint>

struct RngState {
    uint32_t rng_state = 0x67B139E8u;  // the state that seeding with 0 gives
    uint32_t rng_step = 0x96D73111u;   // changed only by seeding and clock stirring
    uint64_t seedings = 0;             // times seeded: a shared render finds its last seeding by it
};

int16_t rng_next();                 // -128..127
void rng_seed(int32_t n);
int16_t rng_seed_warm(int32_t n);   // rng_seed, then three draws (the third returned)
void rng_stir_clock();              // adds the BIOS tick count to the step
void new_landscape_number();        // the "Random" button: sets landscape_number

// Random multiples of an amplitude, averaging half of it; they differ in
// width and rounding, and the differences are part of the results.
int32_t jitter_dither(int16_t a);   // scaled by color_dither
int32_t jitter_rough(int32_t a);    // unscaled
int32_t jitter_fractal(int16_t a);  // scaled by fractal_dimension

// The layer's record, which holds the state of this header.
#include "core/state.h"
