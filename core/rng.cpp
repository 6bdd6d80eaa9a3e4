// Random numbers.
#include "core/rng.h"

#include "core/exact.h"
#include "core/settings.h"
#include "host/host.h"

int16_t rng_next() {
    rng.rng_state += rng.rng_step;  // unsigned: wraps modulo 2^32
    rng.rng_state ^= rng.rng_state >> 11;
    return static_cast<int8_t>(static_cast<uint8_t>(rng.rng_state ^ (rng.rng_step >> 5)));
}

void rng_seed(int32_t n) {
    ++rng.seedings;
    rng.rng_state = 0x67B139E8u;
    rng.rng_step = static_cast<uint32_t>(n) - 0x6928CEEFu;
}

int16_t rng_seed_warm(int32_t n) {
    rng_seed(n);
    rng_next();
    rng_next();
    return rng_next();
}

void rng_stir_clock() { rng.rng_step += host_clock_ticks(); }

void new_landscape_number() {
    rng_stir_clock();
    uint32_t d[4];
    for (uint32_t& v : d) v = static_cast<uint32_t>(rng_next()) & 0xFF;
    settings.landscape_number = wrap32(static_cast<int64_t>(d[3] << 24 | d[2] << 16 | d[1] << 8 | d[0]));
}

namespace {
// One draw thrown away, then the product of two draws (at most 16,384 in
// size, so it fits 16 bits).
int32_t draw_product() {
    rng_next();
    const int32_t r1 = rng_next();
    const int32_t r2 = rng_next();
    return r1 * r2;
}
}  // namespace

int32_t jitter_dither(int16_t a) {
    const int32_t f = asr(draw_product(), 6) + 32;
    const int16_t v = wrap16(asr(mul16(f, a), 6));
    return asr(mul32(v, wrap16(settings.color_dither)), 5);
}

int32_t jitter_rough(int32_t a) {
    const int32_t f = asr(draw_product(), 6) + 32;
    return asr(mul32(f, a), 6);
}

int32_t jitter_fractal(int16_t a) {
    const int32_t f = draw_product() / 64 + 32;
    const int16_t v = wrap16(mul16(f, a) / 64);
    return div32(mul32(v, wrap16(settings.fractal_dimension)), 32);
}
