// The colour pass (with tree marking), the cliff pass and the tree colours.
//
// Both passes reseed the generator with the landscape number, so one number
// always gives the same classes. Water classes (51..55) already in the grid
// are never overwritten; the colour pass still takes every draw a triangle
// asks for, so the rest of the grid does not depend on where water lies.
#include <cstdio>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "host/host.h"
#include "terrain/colouring.h"
#include "terrain/grid_edge.h"

namespace {

void show_row_status(const char* format, int32_t row) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(row));
    show_progress(text);
}

// The two classes of a color cell: high byte north-west, low byte south-east.
int high_class(int16_t c) { return low16(c) >> 8; }
int low_class(int16_t c) { return low16(c) & 0xFF; }
void set_high_class(int16_t& c, int k) { c = wrap16((k & 0xFF) << 8 | low_class(c)); }
void set_low_class(int16_t& c, int k) { c = wrap16(high_class(c) << 8 | (k & 0xFF)); }

// One triangle of the colour pass: h0..h2 its corners, sw the south-west
// corner of its square (the height that is dithered), r the curvature there.
template <class Draws>
int triangle_class(int16_t h0, int16_t h1, int16_t h2, int16_t sw, int32_t r, Draws& draws) {
    const int32_t sea = settings.sea_level;
    const int at_or_below = (h0 <= sea) + (h1 <= sea) + (h2 <= sea);
    if (at_or_below == 3) return water_class_of_draw(draws.next());
    if (at_or_below > 0) return class_beach;
    const int32_t relief = sub32(grids.range.highest, grids.range.lowest);
    const int32_t t = sw + draws.dither(wrap16(asr(relief, 7)));
    // strict tests: t - r equal to the snow line is not snow, t + r equal
    // to the tree line is not in the tree band
    if (t - r > settings.snow_line) return snow_class(t - r);
    if (t + r < settings.tree_line) return tree_class(t + r);
    return bare_class(t);
}

// A tree-band class becomes "with a tree" (+22) or "without" (+26); one draw.
int tree_mark(int c) {
    if (c < class_tree || c > class_tree + 3) return c;
    const int32_t r = rng_next() + 128;  // 0..255
    return c + (r < settings.tree_density ? class_tree_with - class_tree
                                          : class_tree_without - class_tree);
}

// Slope value of a triangle whose corner p meets its two edges to q1 and q2:
// the steeper gradient plus a sixteenth of the gentler one, dithered.
template <class Draws>
int32_t slope_value(int16_t p, int16_t q1, int16_t q2, int32_t step, Draws& draws) {
    // with step 1 the quotients are the differences themselves
    const int32_t a = step == 1 ? iabs32(sub16(p, q1)) : iabs32(sub16(p, q1)) / step;
    const int32_t b = step == 1 ? iabs32(sub16(p, q2)) : iabs32(sub16(p, q2)) / step;
    const int32_t v = (a > b ? a : b) + ((a > b ? b : a) >> 4);
    return v + draws.dither(wrap16(asr(v, 5)));
}

constexpr int32_t cliff_threshold = 45;  // a slope value above this is a cliff

uint8_t darker(uint8_t channel) { return static_cast<uint8_t>(channel < 16 ? 0 : channel - 16); }

void set_rgb(ColourEntry& e, uint8_t red, uint8_t green, uint8_t blue) {
    e.red = red;
    e.green = green;
    e.blue = blue;
}

}  // namespace

namespace {

// Row y of the colour pass.
template <class Draws>
void colour_row(int32_t y, Draws& draws) {
    const int32_t s = settings.poly_step;
    // the corners' rows and columns held to the grid, as nearest_cell holds them
    const int16_t* here = &cell(grids.mount, y, 0);
    const int16_t* north = &cell(grids.mount, y + s < grid_last ? y + s : grid_last, 0);
    int16_t* colours = &cell(grids.color, y, 0);
    for (int32_t x = 0; x <= 256; x += s) {
        const int32_t r = curvature(x, y, 8);
        const int32_t xe = x + s < grid_last ? x + s : grid_last;
        const int16_t sw = here[x], nw = north[x];
        const int16_t ne = north[xe], se = here[xe];
        int16_t& c = colours[x];
        const int north_west = triangle_class(sw, nw, ne, sw, r, draws);
        if (!is_water_class(high_class(c))) set_high_class(c, north_west);
        const int south_east = triangle_class(sw, se, ne, sw, r, draws);
        if (!is_water_class(low_class(c))) set_low_class(c, south_east);
    }
}

// The draws row y of the colour pass takes: one a triangle under water,
// a jitter (three) a triangle wholly above it.
size_t colour_row_draws(int32_t y) {
    const int32_t s = settings.poly_step, sea = settings.sea_level;
    const int16_t* here = &cell(grids.mount, y, 0);
    const int16_t* north = &cell(grids.mount, y + s < grid_last ? y + s : grid_last, 0);
    size_t n = 0;
    for (int32_t x = 0; x <= 256; x += s) {
        const int32_t xe = x + s < grid_last ? x + s : grid_last;
        const int corner = here[x] <= sea, ne = north[xe] <= sea;
        const int north_west = corner + (north[x] <= sea) + ne, south_east = corner + (here[xe] <= sea) + ne;
        n += size_t{north_west == 3} + 3 * size_t{north_west == 0} + size_t{south_east == 3} +
             3 * size_t{south_east == 0};
    }
    return n;
}

// The draws row y of the cliff pass takes: a jitter a triangle not of water.
size_t cliff_row_draws(int32_t y) {
    const int32_t s = settings.poly_step;
    const int16_t* colours = &cell(grids.color, y, 0);
    size_t n = 0;
    for (int32_t x = 0; x <= 256; x += s)
        n += 3 * (size_t{!is_water_class(high_class(colours[x]))} + size_t{!is_water_class(low_class(colours[x]))});
    return n;
}

// Rows 0, s, ... up to 256 of a pass on `threads` threads, each row from
// its own place in draws taken ahead: `row_draws(y)` says how many row y
// takes, `row(y, draws)` makes it. The same grid and generator state as
// the rows one after another, whose settings hold here for the whole pass:
// no hook runs within it. False when the memory cannot be had.
template <class RowDraws, class Row>
bool rows_on_threads(int32_t threads, RowDraws row_draws, Row row) {
    const int32_t s = settings.poly_step;
    const int32_t lines = 256 / s + 1;
    size_t first[grid_side + 1];  // where each row's draws start
    first[0] = 0;
    for (int32_t k = 0; k < lines; ++k) first[k + 1] = first[k] + row_draws(k * s);
    const int8_t* taken = rng_take(first[lines]);
    if (!taken) return false;
    auto each = [&](int32_t k) {
        TakenDraws draws{taken + first[k]};
        row(k * s, draws);
    };
    host_run_shares(threads, lines, each);
    return true;
}

}  // namespace

int colour_pass(int32_t threads) {
    const int32_t s = settings.poly_step;
    if (settings.colour_valid_step <= s || settings.colours_from_file) return 1;
    make_mount_resident();
    make_color_resident();
    rng_seed(settings.landscape_number);
    const auto row = [](int32_t y, auto& draws) { colour_row(y, draws); };
    bool done = false;
    if (threads > 1) {
        if (abort_requested()) return -1;
        show_row_status("Color   : %5d ", 0);
        done = rows_on_threads(threads, colour_row_draws, row);
    }
    LiveDraws draws;
    for (int32_t y = 0; y <= 256 && !done; y += s) {
        if (abort_requested()) return -1;
        show_row_status("Color   : %5d ", y);
        row(y, draws);
    }
    mark_trees();
    settings.colour_valid_step = s;
    grids.swap.color_changed = 1;
    return 1;
}

void mark_trees() {
    make_color_resident();
    const int32_t s = settings.poly_step;
    // continues the colour pass's sequence; rows and columns 256 are left
    for (int32_t y = 0; y < 256; y += s) {
        show_row_status("Trees   : %5d ", y);
        for (int32_t x = 0; x < 256; x += s) {
            int16_t& c = cell(grids.color, y, x);
            set_high_class(c, tree_mark(high_class(c)));
            set_low_class(c, tree_mark(low_class(c)));
        }
    }
    grids.swap.color_changed = 1;
}

namespace {

// Row y of the cliff pass.
template <class Draws>
void cliff_row(int32_t y, Draws& draws) {
    const int32_t s = settings.poly_step;
    const int16_t* here = &cell(grids.mount, y, 0);
    const int16_t* north = &cell(grids.mount, y + s < grid_last ? y + s : grid_last, 0);
    int16_t* colours = &cell(grids.color, y, 0);
    for (int32_t x = 0; x <= 256; x += s) {
        const int32_t xe = x + s < grid_last ? x + s : grid_last;
        const int16_t sw = here[x], nw = north[x];
        const int16_t ne = north[xe], se = here[xe];
        int16_t& c = colours[x];
        // a water triangle is skipped whole: it takes no draws
        if (!is_water_class(high_class(c))) {
            const int32_t v = slope_value(nw, sw, ne, s, draws);
            if (v > cliff_threshold) set_high_class(c, cliff_class(v));
        }
        if (!is_water_class(low_class(c))) {
            const int32_t v = slope_value(se, sw, ne, s, draws);
            if (v > cliff_threshold) set_low_class(c, cliff_class(v));
        }
    }
}

}  // namespace

int cliff_pass(int32_t threads) {
    const int32_t s = settings.poly_step;
    if (settings.cliff_valid_step <= s || settings.colours_from_file) return 1;
    make_mount_resident();
    make_color_resident();
    rng_seed(settings.landscape_number);
    const auto row = [](int32_t y, auto& draws) { cliff_row(y, draws); };
    bool done = false;
    if (threads > 1) {
        if (abort_requested()) return -1;
        show_row_status("Cliffs  : %5d ", 0);
        done = rows_on_threads(threads, cliff_row_draws, row);
    }
    LiveDraws draws;
    for (int32_t y = 0; y <= 256 && !done; y += s) {
        if (abort_requested()) return -1;
        show_row_status("Cliffs  : %5d ", y);
        row(y, draws);
    }
    settings.cliff_valid_step = s;
    grids.swap.color_changed = 1;
    return 1;
}

void prepare_tree_colours() {
    for (int i = 0; i < 4; ++i) {
        ColourEntry& with_tree = colour_table.entry[class_tree_with + i];
        ColourEntry& without_tree = colour_table.entry[class_tree_without + i];
        if (settings.draw_trees) {
            // trees stand on darkened bare ground; beside them the ground is bare
            const ColourEntry bare = colour_table.entry[class_bare + i];
            set_rgb(with_tree, darker(bare.red), darker(bare.green), darker(bare.blue));
            set_rgb(without_tree, bare.red, bare.green, bare.blue);
        } else {
            // no tree objects: the tree band is green ground
            const ColourEntry tree = colour_table.entry[class_tree + i];
            set_rgb(with_tree, tree.red, tree.green, tree.blue);
            set_rgb(without_tree, tree.red, tree.green, tree.blue);
        }
    }
}
