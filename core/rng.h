// The one random generator of the program: a 32-bit state and a 32-bit step
// whose draws are signed 8-bit values. Seeding with the landscape number
// makes generation, colouring, cliffs and shading repeatable bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

struct RngState {
    uint32_t rng_state = 0x67B139E8u;  // the state that seeding with 0 gives
    uint32_t rng_step = 0x96D73111u;   // changed only by seeding and clock stirring
    uint64_t seedings = 0;             // times seeded: a shared render finds its last seeding by it
};

// One step of the generator: the state moved on, and the draw it gives.
inline int16_t rng_advance(uint32_t& state, uint32_t step) {
    state += step;  // unsigned: wraps modulo 2^32
    state ^= state >> 11;
    return static_cast<int8_t>(static_cast<uint8_t>(state ^ (step >> 5)));
}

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

// jitter_dither and jitter_rough of the product their draws make (one
// draw thrown away, then the product of two).
int32_t jitter_dither_of(int32_t product, int16_t a);
int32_t jitter_rough_of(int32_t product, int32_t a);

// Draws taken ahead: the k-th of the `count` is what the k-th rng_next()
// from here would give, and the generator is left after them. A pass whose
// draws follow from what it reads takes them here and shares its work out.
// The run is kept for the next taker from the same state: the passes that
// seed with the landscape number share it. Valid until the next call; null
// when its memory cannot be had (the generator untouched).
constexpr size_t rng_take_most = 6 * 257 * 257;  // a jitter for each triangle of the grid
const int8_t* rng_take(size_t count);

// A pass's draws, from the generator as they are asked for or from draws
// taken ahead: one source of the pass's code for both.
struct LiveDraws {
    int16_t next() { return rng_next(); }
    int32_t dither(int16_t a) { return jitter_dither(a); }
    int32_t rough(int32_t a) { return jitter_rough(a); }
};
struct TakenDraws {
    const int8_t* at;
    int16_t next() { return *at++; }
    int32_t dither(int16_t a) { return jitter_dither_of(product(), a); }
    int32_t rough(int32_t a) { return jitter_rough_of(product(), a); }
    int32_t product() {
        const int32_t p = int32_t{at[1]} * at[2];
        at += 3;
        return p;
    }
};

// The layer's record, which holds the state of this header.
#include "core/state.h"
