// Random numbers.
#include "core/rng.h"

#include "core/exact.h"
#include "core/settings.h"
#include "host/host.h"

// Steps one shared generator for single draws, seeding, new landscape numbers and jitter, and can
// also hand out a block of draws computed ahead. Block and single draws follow the same chain, so
// a caller may use either. Each jitter call that draws for itself spends three draws, so the order
// of calls decides every later value.
int16_t rng_next() { return rng_advance(rng.rng_state, rng.rng_step); }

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
    // The mask drops the sign extension, so each draw fills exactly one byte.
    for (uint32_t& v : d) v = static_cast<uint32_t>(rng_next()) & 0xFF;
    settings.landscape_number = wrap32(static_cast<int64_t>(d[3] << 24 | d[2] << 16 | d[1] << 8 | d[0]));
}

namespace {
// One draw thrown away, then the product of two (at most 16,384 in size,
// so it fits 16 bits).
int32_t draw_product() {
    rng_next();
    const int32_t r1 = rng_next();
    const int32_t r2 = rng_next();
    return r1 * r2;
}
}  // namespace

int32_t jitter_dither_of(int32_t product, int16_t a) {
    // A product of 16,384 gives f = 256 + 32 = 288, and the lowest, -16,256, gives -254 + 32 =
    // -222.
    const int32_t f = asr(product, 6) + 32;
    const int16_t v = wrap16(asr(mul16(f, a), 6));
    return asr(mul32(v, wrap16(settings.color_dither)), 5);
}

int32_t jitter_rough_of(int32_t product, int32_t a) {
    const int32_t f = asr(product, 6) + 32;
    return asr(mul32(f, a), 6);
}

int32_t jitter_dither(int16_t a) { return jitter_dither_of(draw_product(), a); }
int32_t jitter_rough(int32_t a) { return jitter_rough_of(draw_product(), a); }

namespace {
// The run last taken: its start, its draws and the state after each.
struct TakenRun {
    uint32_t start = 0, step = 0;
    size_t count = 0;
    int8_t* draws = nullptr;
    uint32_t* after = nullptr;
};
TakenRun taken_run;
}  // namespace

const int8_t* rng_take(size_t count) {
    static constexpr int8_t none = 0;
    if (count == 0) return &none;
    if (count > rng_take_most) return nullptr;
    TakenRun& run = taken_run;
    if (!run.draws) {
        void* block = host_alloc(rng_take_most * (sizeof(int8_t) + sizeof(uint32_t)), "rng_take");
        if (!block) return nullptr;
        // The 32-bit states come first to stay aligned; the bytes after them need no alignment.
        run.after = static_cast<uint32_t*>(block);
        run.draws = reinterpret_cast<int8_t*>(run.after + rng_take_most);
    }
    // Any other state or step starts a new run; a match reuses the draws already made.
    if (run.start != rng.rng_state || run.step != rng.rng_step) {
        run.start = rng.rng_state;
        run.step = rng.rng_step;
        run.count = 0;
    }
    // the state in a register: only the stores leave the chain
    uint32_t state = run.count ? run.after[run.count - 1] : run.start;
    const uint32_t step = run.step;
    for (size_t k = run.count; k < count; ++k) {
        run.draws[k] = static_cast<int8_t>(rng_advance(state, step));
        run.after[k] = state;
    }
    if (count > run.count) run.count = count;
    // The kept run may be longer than count, so the state comes from the count-th draw, not the
    // last.
    rng.rng_state = run.after[count - 1];
    return run.draws;
}

int32_t jitter_fractal(int16_t a) {
    // Division rounds toward zero where asr rounds down: -100 gives -1 here, -2 there.
    const int32_t f = draw_product() / 64 + 32;
    const int16_t v = wrap16(mul16(f, a) / 64);
    return div32(mul32(v, wrap16(settings.fractal_dimension)), 32);
}
