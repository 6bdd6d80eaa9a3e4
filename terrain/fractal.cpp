// Fractal generation, the valley of number 0, the start-up landscape and
// the Frctlze re-subdivision.
#include "terrain/fractal.h"

#include <cstdio>
#include <cstring>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "terrain/dem_file.h"

namespace {

// Builds heights by midpoint subdivision: a pass at step s fills the points halfway between
// corners s cells apart, and the next pass halves the step. A new landscape starts from a seeded
// generator and fresh grids, gets a frame if it is a mountain, and then runs the passes; the
// re-subdivision runs them over existing heights with the displacement scaled square by square.
// Coarse steps must come first, as finer ones use their points as corners. The generator is shared
// state, so adding, dropping or moving a draw alters the heights that follow.
int16_t& m(int32_t row, int32_t column) { return cell(grids.mount, row, column); }

bool within(int32_t v, FractalLimit limit) {
    return limit == FractalLimit::mountain ? v <= 256 : v < 256;
}

// The displacement of a level made at step s (not its half step).
int16_t displacement(int32_t s, bool displace) {
    // Without displacement the generator is not called at all, so smooth passes leave the random
    // sequence where it was.
    return displace ? wrap16(jitter_fractal(wrap16(s))) : int16_t{0};
}

void show_generate(int32_t h) {
    char text[32];
    std::snprintf(text, sizeof text, "Generate: %5d ", static_cast<int>(h));
    show_progress(text);
}

// The square pass; `before_square` (y, x) runs ahead of the three points of
// each square (Frctlze sets the displacement scale there).
template <typename BeforeSquare>
void square_pass_with(int32_t s, FractalLimit limit, bool displace, BeforeSquare before_square) {
    // A step of 0 would also keep the loops below from ever advancing.
    if (s < 1 || s > 256) return;  // the squares must lie in the grid
    const int32_t h = s / 2;
    for (int32_t y = 0; y < 255; y += s) {
        for (int32_t x = 0; x < 255; x += s) {
            // Squares run from the south-west, and each makes only its north and east midpoints.
            // Its south and west ones come from the squares before it or, along row 0 and column
            // 0, from what the border already holds. The hook must run before the first
            // displacement, which may depend on what it sets.
            before_square(y, x);
            if (within(y + s, limit)) {  // north midpoint
                // The sum wraps before it is halved, so two corners of 20,000 give -12,768.
                // Halving rounds down: a sum of -3 gives -2.
                const int16_t mean = wrap16(floor_half(add16(m(y + s, x + s), m(y + s, x))));
                m(y + s, x + h) = add16(mean, displacement(s, displace));
            }
            if (within(x + s, limit)) {  // east midpoint
                const int16_t mean = wrap16(floor_half(add16(m(y, x + s), m(y + s, x + s))));
                m(y + h, x + s) = add16(mean, displacement(s, displace));
            }
            // centre: the four edge midpoints, summed in 16 bits
            const int16_t sum = add16(add16(add16(m(y + h, x + s), m(y + h, x)), m(y, x + h)),
                                      m(y + s, x + h));
            m(y + h, x + h) = add16(wrap16(floor_quarter(sum)), displacement(s, displace));
        }
    }
}

}  // namespace

void square_pass(int32_t s, FractalLimit limit, bool displace) {
    square_pass_with(s, limit, displace, [](int32_t, int32_t) {});
}

void seed_mountain_frame(int32_t a) {
    // corners, in this order [row, column]
    const int32_t corners[4][2] = {{0, 0}, {0, 256}, {256, 0}, {256, 256}};
    for (const auto& c : corners) m(c[0], c[1]) = wrap16(jitter_fractal(256));
    // west and south edges, every level from a down
    for (int32_t s = a; s > 1; s /= 2) {
        const int32_t h = s / 2;
        for (int32_t y = 0; y < 255; y += s)
            m(y + h, 0) = add16(wrap16(trunc_half(add16(m(y, 0), m(y + s, 0)))),
                                wrap16(jitter_fractal(wrap16(s))));
        for (int32_t x = 0; x < 255; x += s)
            m(0, x + h) = add16(wrap16(trunc_half(add16(m(0, x), m(0, x + s)))),
                                wrap16(jitter_fractal(wrap16(s))));
    }
    // the coarse levels, smooth (no draws)
    for (int32_t s = 256; s >= a && s > 0; s /= 2) square_pass(s, FractalLimit::mountain, false);
}

// The first pass makes the midpoints of step a anew, over those the smooth pass of the mountain
// frame put there. With a = 64, the smooth levels thus last only at points on multiples of 64. A
// start step of 1 or less makes no pass.
void subdivide(int32_t a, FractalLimit limit) {
    for (int32_t s = a; s > 1; s /= 2) {
        show_generate(s / 2);
        square_pass(s, limit, true);
    }
}

void make_valley() {
    // a ramp rising toward the south: row 257 is 0, row 0 is 4,144
    int32_t t = 0;
    // Row 257 - i gets the sum 1 + 2 + ... + i divided by 8, so the slope steepens toward the
    // south: i = 10 gives 55 >> 3 = 6 at row 247. The sum reaches 33,153, too much for 16 bits,
    // hence the 32-bit t.
    for (int32_t i = 0; i <= 257; ++i) {
        t += i;
        for (int32_t x = 0; x < grid_side; ++x) m(257 - i, x) = wrap16(asr(t, 3));
    }
    for (int32_t y = 0; y < grid_side; ++y) m(y, 0) = m(y, 256) = m(y, 257) = 0;
    for (int32_t x = 0; x < grid_side; ++x) m(0, x) = m(256, x) = m(257, x) = 0;
    for (int32_t y = 0; y < grid_side; ++y) {
        // Cuts a V-shaped channel along column 129: 800 deep in the middle and 16 less for each
        // column outward, so 784 at j = 1 and 16 at j = 49. It spans columns 80 to 178.
        m(y, 129) = sub16(m(y, 129), 800);
        for (int32_t j = 1; j <= 49; ++j) {
            m(y, 129 + j) = sub16(m(y, 129 + j), (50 - j) * 16);
            m(y, 129 - j) = sub16(m(y, 129 - j), (50 - j) * 16);
        }
    }
    // Where the cut went deeper than the ramp, and where it crossed the zeroed border rows, the
    // heights are negative; raising them to 0 gives the valley its flat floor.
    for (int32_t i = 0; i < grid_cells; ++i)
        if (grids.mount[i] < 0) grids.mount[i] = 0;
}

void generate_landscape() {
    make_mount_resident();
    show_progress("Generate:       ");
    // Seeding has to precede the first draw, or the same number would no longer give the same
    // landscape.
    rng_seed(settings.landscape_number);
    new_mount();
    new_color();
    // The divisor sets the coarsest displaced step: 4 gives a = 64.
    const int32_t a = div32(256, settings.fractal_step);
    if (!settings.island) seed_mountain_frame(a);
    // The valley overwrites the whole grid, including a mountain frame seeded just before; that
    // frame has still used up its draws.
    if (settings.landscape_number == 0)
        make_valley();
    else
        subdivide(a, settings.island ? FractalLimit::island : FractalLimit::mountain);
    name_fractal(settings.landscape_number);
    invalidate(pass_shade | pass_colour | pass_cliff);
    grids.swap.mount_changed = 1;
}

void make_start_landscape() {
    make_mount_resident();
    // One draw for each cell, guard row and column included, from the generator as it stands:
    // nothing is seeded here.
    for (int32_t i = 0; i < grid_cells; ++i) grids.mount[i] = static_cast<int16_t>((rng_next() & 3) + 1);
    m(128, 128) = 100;
    grids.swap.mount_changed = 1;
}

void fractalize() {
    make_mount_resident();
    // Twice the divisor is the spacing of the points kept: 4 keeps every eighth row and column.
    const int32_t s0 = mul32(2, settings.fractal_step);
    scan_height_range();
    if (s0 > 0)
        for (int32_t y = 0; y <= 256; y += s0)
            for (int32_t x = 0; x <= 256; x += s0)
                mark_filled_cell(x, y);
    // The setting is overwritten for each square below, so the user's value is kept here as the
    // base of the scaling and put back after the last pass.
    const int32_t f0 = settings.fractal_dimension;
    for (int32_t s = s0; s > 1; s /= 2) {
        show_generate(s / 2);
        // The island limit leaves row and column 256 unwritten, which together with the untouched
        // row 0 and column 0 preserves the border.
        square_pass_with(s, FractalLimit::island, true, [s, f0](int32_t y, int32_t x) {
            // the relief of the square scales its three displacements
            const int32_t relief = iabs32(sub16(m(y, x + s), m(y, x))) +
                                   iabs32(sub16(m(y + s, x + s), m(y + s, x))) +
                                   iabs32(sub16(m(y + s, x), m(y, x))) +
                                   iabs32(sub16(m(y + s, x + s), m(y, x + s)));
            // A flat square still gets a quarter of the base. With f0 = 100 and s = 8, a relief of
            // 400 gives 50 * 100 / 128 + 25 = 64, while a relief below 8 divides to 0 and leaves
            // 25.
            settings.fractal_dimension =
                f0 != 0 ? add32(div32(mul32(div32(relief, s), f0), 128), div32(f0, 4)) : 0;
        });
    }
    settings.fractal_dimension = f0;
    // Displacement can push points below sea level. The sweep covers the kept points and the
    // border too, so water that was negative before comes out as 0.
    for (int32_t y = 0; y <= 256; ++y)
        for (int32_t x = 0; x <= 256; ++x)
            if (m(y, x) < 0) m(y, x) = 0;
    grids.swap.mount_changed = 1;
}

void name_fractal(int32_t number) {
    // Clears bytes 32 to 1023, which hold the numeric fields as well as the texts: zeroed section
    // offsets mean no sections, and zeroed row sizes mean 258. The magic before and the colour map
    // after them stay.
    std::memset(dem_header.bytes + dem_name, 0, dem_colour_map - dem_name);
    std::snprintf(reinterpret_cast<char*>(dem_header.bytes + dem_name), dem_comment - dem_name,
                  "Fractal %s #%ld", settings.island ? "ISLAND" : "MOUNTAIN", static_cast<long>(number));
    std::snprintf(reinterpret_cast<char*>(dem_header.bytes + dem_comment), dem_compression - dem_comment,
                  "Fractal Dimesion %d, Fractal Divisor %d.", static_cast<int>(settings.fractal_dimension),
                  static_cast<int>(settings.fractal_step));
}
