// Smooth, Sea, Waves, Scale, Stretch, the border and the Enlarg edit.
#include "terrain/edits.h"

#include <cstdio>
#include <cstring>

#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "terrain/colouring.h"

namespace {

// Reworks the heights in grids.mount, one edit per call, mostly in arithmetic that wraps at 16
// bits. Smoothing, sea level, waves, scaling and border clearing write straight over the old
// heights, so there the order of the loops can shape the result. Stretching and enlarging still
// need old heights while they store new ones, and borrow the memory of the color grid as a second
// copy. That memory may be overwritten only after park_brite and park_color have run.
int16_t& m(int32_t row, int32_t column) { return cell(grids.mount, row, column); }

void show_counter(const char* format, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    show_progress(text);
}

// Slot B as a scratch copy of mount; color and brite must be parked, so
// that the slot holds nothing valid afterwards.
LandscapeGrid scratch_copy_of_mount() {
    LandscapeGrid copy = grids.color;  // the slot B pointer
    std::memcpy(copy, grids.mount, grid_bytes);
    return copy;
}

// Border sums and divisions of Smooth: 16 bits, rounding toward zero.
int16_t mean4_16(int32_t a, int32_t b, int32_t c, int32_t d) {
    // The sum wraps before it is divided: four heights of 10,000 add up to 40,000, which becomes
    // -25,536 and gives a mean of -6,384.
    return div16(add16(add16(add16(a, b), c), d), 4);
}
int16_t mean3_16(int32_t a, int32_t b, int32_t c) { return div16(add16(add16(a, b), c), 3); }

}  // namespace

void smooth_landscape() {
    make_mount_resident();
    for (int32_t y = 1; y <= 256; ++y) {
        show_counter("Smooth  : %5d ", y);
        for (int32_t x = 1; x <= 256; ++x) {
            // each height doubled or quadrupled on its own in 16 bits, the
            // nine terms summed in 32
            const int32_t s = mul16(m(y, x), 4) + mul16(m(y, x - 1), 2) + mul16(m(y, x + 1), 2) +
                              mul16(m(y - 1, x), 2) + mul16(m(y + 1, x), 2) + m(y - 1, x - 1) +
                              m(y - 1, x + 1) + m(y + 1, x - 1) + m(y + 1, x + 1);
            // The weights add up to 16, so the shift by 4 divides by their total and the added 8
            // rounds to nearest, halves upward: a sum of 40 gives 3, a sum of -40 gives -2.
            m(y, x) = wrap16(asr(s + 8, 4));
        }
    }
    // The border follows the interior because columns 1 and 256 must already be smoothed when they
    // are read here. The running order matters within a column too: the cell at y - 1 is new, the
    // one at y + 1 still old.
    for (int32_t y = 1; y <= 256; ++y) {
        m(y, 0) = mean4_16(m(y - 1, 0), m(y + 1, 0), m(y, 1), m(y, 0));
        m(y, 257) = mean4_16(m(y, 256), m(y + 1, 257), m(y - 1, 257), m(y, 257));
    }
    for (int32_t x = 1; x <= 256; ++x) {
        m(0, x) = mean4_16(m(0, x - 1), m(0, x + 1), m(1, x), m(0, x));
        m(257, x) = mean4_16(m(256, x), m(257, x + 1), m(257, x - 1), m(257, x));
    }
    // A corner has only two neighbours along the border, hence the mean of three. Both have been
    // smoothed by the loops above, so the corners come last.
    m(0, 0) = mean3_16(m(0, 1), m(1, 0), m(0, 0));
    m(257, 0) = mean3_16(m(257, 1), m(256, 0), m(257, 0));
    m(0, 257) = mean3_16(m(0, 256), m(0, 257), m(1, 257));
    m(257, 257) = mean3_16(m(257, 256), m(257, 257), m(256, 257));
    grids.swap.mount_changed = 1;
}

void apply_sea_level() {
    show_progress("Sea     :       ");
    make_mount_resident();
    const int32_t level = settings.sea_level;
    for (int32_t i = 0; i < grid_cells; ++i) {
        int16_t& h = grids.mount[i];
        // With a level of 100, heights 250, 100 and 40 become 150, 0 and 0. A negative level
        // raises the land instead: at -50 a height of -20 becomes 30, while -80 becomes 0.
        h = h >= level ? sub16(h, wrap16(level)) : int16_t{0};
    }
    grids.swap.mount_changed = 1;
}

void add_waves() {
    if (!settings.waves) return;
    show_progress("Waves   :       ");
    make_mount_resident();
    const int32_t hx = grids.range.highest_column, hy = grids.range.highest_row;
    for (int32_t y = 0; y <= 256; ++y) {
        for (int32_t x = 0; x <= 256; ++x) {
            // Land is skipped before the draw, so the random sequence is used up by water cells
            // only. The generator is not seeded here, and a second call cuts further into the same
            // water.
            if (m(y, x) > 0) continue;
            const int32_t a = sin_deg(mul16(107, dist2(sub16(hx, x), sub16(hy, y))));
            const int32_t b = sin_deg(mul16(x + y, 64));
            // The first term follows the distance from the highest point, the second runs in
            // diagonal bands of equal x + y, and the draw adds 0 to 3. With a and b both at 1024
            // and a draw of 3, w is 6 + 4 + 3 = 13.
            int32_t w = (a + 1024) / 301 + (b + 1024) / 503 + (rng_next() & 3);
            // A negative w would raise the cell and could turn water into land.
            if (w < 0) w = 0;
            m(y, x) = sub16(m(y, x), w);
        }
    }
    grids.swap.mount_changed = 1;
}

void rescale_heights() {
    make_mount_resident();
    // The heights already carry the applied scale, so only the ratio to the new one is multiplied
    // in. Truncation loses detail for good: a height of 5 scaled by 0.5 becomes 2, and scaling by
    // 2 afterwards gives 4.
    const float ratio = settings.vertical_scale / settings.applied_vertical_scale;
    for (int32_t y = 0; y < grid_side; ++y) {
        show_counter("Scale   : %5d ", y);
        for (int32_t x = 0; x < grid_side; ++x) {
            // a 16-bit height times a single float is exact in double
            const double product = static_cast<double>(m(y, x)) * static_cast<double>(ratio);
            m(y, x) = wrap16(trunc32(product));
        }
    }
    // Without this a second call would scale the heights again; with it the next ratio is 1 until
    // the setting changes.
    settings.applied_vertical_scale = settings.vertical_scale;
    grids.swap.mount_changed = 1;
}

void stretch_landscape() {
    make_mount_resident();
    park_brite();
    park_color();
    show_progress("     Stretch    ");
    // New heights are collected in the copy while mount stays as it was, so no cell is computed
    // from a neighbour's new height. The finished copy then replaces mount in one go.
    LandscapeGrid copy = scratch_copy_of_mount();
    const int32_t d = mul32(4, settings.fractal_step);
    for (int32_t y = 0; y < grid_side; ++y)
        for (int32_t x = 0; x < grid_side; ++x)
            cell(copy, y, x) = wrap16(add32(div32(curvature(x, y, d), d), m(y, x)));
    std::memcpy(grids.mount, copy, grid_bytes);
    grids.swap.mount_changed = 1;
}

void clear_border() {
    make_mount_resident();
    for (int32_t y = 0; y <= 256; ++y) m(y, 0) = m(y, 256) = m(y, 257) = 0;
    for (int32_t x = 0; x <= 256; ++x) m(0, x) = m(256, x) = m(257, x) = 0;
    grids.swap.mount_changed = 1;
}

void enlarge_region_at(int32_t column, int32_t row, bool interpolate) {
    make_mount_resident();
    park_brite();
    park_color();
    // The limit of 128 keeps the source inside the landscape: the last row read is 128 + (257 >>
    // 1) = 256, so the guard row and column are not used.
    const int32_t col0 = clamp_to<int32_t>(column, 0, 128);
    const int32_t row0 = clamp_to<int32_t>(row, 0, 128);

    show_progress("     Enlarge    ");
    const LandscapeGrid copy = scratch_copy_of_mount();
    // Target cell r reads source row row0 + r / 2, so with row0 = 10 both rows 4 and 5 come from
    // row 12. Doubling the heights keeps the slopes, as distances double too, but 20,000 wraps to
    // -25,536.
    for (int32_t r = 0; r < grid_side; ++r)
        for (int32_t c = 0; c < grid_side; ++c)
            m(r, c) = mul16(2, cell(copy, row0 + (r >> 1), col0 + (c >> 1)));

    // Cells with even row and column keep their doubled samples; the passes replace the others.
    // Pass 1 fills the odd/odd centres from four samples, and passes 2 and 3 need those centres
    // for the cells between. Samples 20 and 40 on an edge get (20 + 40 + 1) >> 1 = 30 between
    // them.
    if (interpolate) {
        auto four = [](int32_t a, int32_t b, int32_t c, int32_t d) { return wrap16(asr(a + b + c + d + 2, 2)); };
        auto two = [](int32_t a, int32_t b) { return wrap16(asr(a + b + 1, 1)); };
        show_progress(" Fill Centers 1 ");
        for (int32_t r = 1; r <= 255; r += 2)
            for (int32_t c = 1; c <= 255; c += 2)
                m(r, c) = four(m(r - 1, c - 1), m(r - 1, c + 1), m(r + 1, c - 1), m(r + 1, c + 1));
        show_progress(" Fill Centers 2 ");
        for (int32_t r = 1; r <= 255; r += 2)
            for (int32_t c = 2; c <= 256; c += 2)
                m(r, c) = four(m(r - 1, c), m(r, c - 1), m(r, c + 1), m(r + 1, c));
        show_progress(" Fill Centers 3 ");
        for (int32_t r = 2; r <= 256; r += 2)
            for (int32_t c = 1; c <= 255; c += 2)
                m(r, c) = four(m(r - 1, c), m(r, c - 1), m(r, c + 1), m(r + 1, c));
        // The edges wait until now because passes 2 and 3 read column and row 257 as the block
        // copy left them. The three corners follow, since they use edge cells averaged here.
        show_progress("   Fill Edges   ");
        for (int32_t r = 1; r <= 255; r += 2) {
            m(r, 0) = two(m(r - 1, 0), m(r + 1, 0));
            m(r, 257) = two(m(r - 1, 257), m(r + 1, 257));
        }
        for (int32_t c = 1; c <= 255; c += 2) {
            m(0, c) = two(m(0, c - 1), m(0, c + 1));
            m(257, c) = two(m(257, c - 1), m(257, c + 1));
        }
        m(0, 257) = two(m(0, 256), m(1, 257));
        m(257, 257) = two(m(257, 256), m(256, 257));
        m(257, 0) = two(m(256, 0), m(257, 1));
    } else {
        // The copy loop has already made the 2 x 2 blocks, so this branch only shows its progress
        // texts.
        show_progress("   Duplicate X  ");
        show_progress("   Duplicate Y  ");
    }
    show_progress("  Adjust Height ");
    grids.swap.mount_changed = 1;
}
